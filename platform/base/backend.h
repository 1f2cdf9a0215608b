// The one narrow interface between the framework and a window system. Implemented once per
// backend (win32/, x11/); all backend state stays behind it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "messages.h"

// Declared the way the Windows headers do, so both those headers and ours name the same type.
struct HDC__;
typedef HDC__* HDC;

namespace Platform {

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

// Receives every message of a window; the form behind it answers through Message.Result.
class TWindowSink {
public:
  virtual void HandleMessage(TMessage& Message) = 0;
  virtual ~TWindowSink() = default;
};

struct TWindowParams {
  std::string Caption;
  int Left = 0, Top = 0, Width = 0, Height = 0; // outer bounds in screen pixels
  bool Borderless = false;
  bool StayOnTop = false;
  // A window that leaves the keyboard focus where it is when shown and has no taskbar button: a splash
  // over a program starting must not take the user's typing from the window they are in.
  bool NoActivate = false;
  uint32_t Color = 0x00F0F0F0; // background of a window that is not layered, 0x00BBGGRR
};

// Starts connecting to the window system in the background, so that the connection is ready by the
// time the first window is made; a failure to connect comes out there, as it would without this.
void PrepareDisplay();
// Returns Code, unless the connection is still being opened in the background: then the process ends
// here with Code, stdio flushed, since the window system's library would be taken down under that thread.
int BeforeExit(int Code);
// Creates the window (hidden). Raises EOSError naming the failed call and the system's reason.
// Not named CreateWindow: the Windows headers make that a macro.
HWND CreateNativeWindow(const TWindowParams& Params, TWindowSink* Sink);
// Destroys the window; no message reaches the sink afterwards.
void DestroyWindow(HWND Wnd);
void SetBounds(HWND Wnd, int Left, int Top, int Width, int Height);
void SetCaption(HWND Wnd, const std::string& Caption);
// NoActivate for a window made already, before it is shown.
void SetNoActivate(HWND Wnd, bool NoActivate);
// Shows or hides the window. The sink sees ShowWindow (WParam 1 or 0) before the change takes effect;
// a shown window is raised and, unless made with NoActivate, takes the keyboard focus.
void ShowWindow(HWND Wnd, bool Visible);
// Lets the system handle a message the form passed on (DefWindowProc on Windows).
intptr_t DefaultHandler(HWND Wnd, TMessage& Message);
// The modifier keys held during the key or mouse message being handled now.
TShiftState ShiftState();
// The primary monitor's rectangle, where new windows are centred.
TRect PrimaryMonitorRect();
// Runs the message loop until a quit request is taken from the queue; returns its exit code.
int RunMessageLoop();
// Handles the messages waiting now and returns.
void ProcessMessages();
// Queues a quit request behind the messages already queued.
void PostQuit(int ExitCode);
// The resource Name carried inside the program (an RCDATA resource on Windows, the table the
// build links in on Linux), compared without regard to case; false when there is none.
bool FindProgramResource(const std::string& Name, const uint8_t** Data, size_t* Size);
// Tells the user about an error that ended the program (message box or standard error).
void ReportFatalError(const std::string& Title, const std::string& Message);

// ---- Waiting on more than windows, from the message loop ----

// Runs Call from a callback the system makes (a thread timer's procedure): what it raises comes out of
// the message loop instead of meeting the system's frames, which no C++ exception may cross.
void CallFromSystem(const std::function<void()>& Call);

// POSIX backends: calls Readable from the message loop whenever Fd is readable, until UnwatchReadable(Fd).
void WatchReadable(int Fd, std::function<void()> Readable);
void UnwatchReadable(int Fd);
// Windows backend: calls Signalled from the message loop whenever Handle is signalled, until UnwatchHandle.
void WatchHandle(void* Handle, std::function<void()> Signalled);
void UnwatchHandle(void* Handle);
// Windows backend: waits until Handle is signalled, calling the watchers of the watched handles meanwhile
// (outside the message loop: no window is left to take messages).
void WaitWatching(void* Handle);
// X11 backend: calls Found once, from the message loop, for the first top-level window of another program
// that comes onto the screen and whose process IsWanted (for a window manager's frame, the client's in it).
void WatchMappedWindows(std::function<bool(int Pid)> IsWanted, std::function<void()> Found);
// X11 backend: "X messages" on the root window, the way freedesktop startup notification sends its
// text: ClientMessages of format 8, 20 bytes each, whose type is the atom BeginType for a message's
// first piece and Type for the rest, sent with PropertyChangeMask and naming a window of the sender's.
struct TXMessagePiece {
  unsigned long Sender = 0; // the window the message names
  bool First = false;       // of type BeginType
  uint8_t Bytes[20] = {};
};
// From now on, while input is dispatched, calls Piece for each piece of such a message on the root,
// until UnwatchXMessages. Raises when the display cannot be opened.
void WatchXMessages(const std::string& Type, const std::string& BeginType,
                    std::function<void(const TXMessagePiece&)> Piece);
void UnwatchXMessages();
// Sends the pieces as one message from a window of this program's own; false, sending nothing, when
// the display is not open (it is never opened for this) or the server refused.
bool SendXMessage(const std::string& Type, const std::string& BeginType,
                  const std::vector<TXMessagePiece>& Pieces);

// The work areas of the monitors, in the system's order (the primary one need not be first).
std::vector<TRect> MonitorWorkAreas();
// The index into MonitorWorkAreas() of the monitor under the mouse pointer (0 when none is).
int MonitorAtCursor();
// False when the user asked the system for no animations.
bool AnimationsWanted();
// Text for the user outside any window: standard output (or standard error when IsError), else,
// for a program with no console to write to, a message box.
void WriteText(const std::string& Text, bool IsError);
// The arguments after the program's name, in UTF-8.
std::vector<std::string> CommandLineArguments(int Argc, char** Argv);

// The memory of a 32-bit DIB section (bytes blue, green, red, alpha per pixel).
struct TDCPixels {
  uint8_t* Bits = nullptr; // the first row in memory: the top row when TopDown, else the bottom one
  int Width = 0, Height = 0;
  ptrdiff_t Stride = 0; // bytes from one row in memory to the next
  bool TopDown = true;
};
// The pixels of the bitmap selected into DC, so the canvas can draw into them in place. False
// (Out untouched) when DC is no device context or its bitmap is not a 32-bit DIB section.
bool DCPixels(HDC DC, TDCPixels* Out);

} // namespace Platform
