// What the Windows API subset needs from a window system: windows that show frames cut to a
// shape, their input, the monitors, and a way to wait for work. The program runs on the X11
// presenter; tests choose the null one.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"

namespace Presenter {

// One rectangle of a window's shape, laid out as the X protocol's (and XCB's) rectangles.
struct TShapeRect {
  int16_t X = 0, Y = 0;
  uint16_t Width = 0, Height = 0;
};
using TShape = std::vector<TShapeRect>; // YX-banded

struct TWindowSetup {
  std::string Caption;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  uint32_t Color = 0; // 0x00BBGGRR, shown while the window is not layered
  bool StayOnTop = false;
  bool NoActivate = false; // leaves the keyboard focus where it is when shown
};

// Pixels a window can show from where they lie, with no copy of its own (a DIB section's bits):
// page-aligned memory, zeroed when made, in a memory file a window server can map where the
// system gives one. Made and freed by the subset; a window showing them holds a reference.
struct TPixelMemory {
  uint32_t* Pixels = nullptr;
  size_t Bytes = 0; // whole pages
  int Fd = -1;      // the memory file; -1: anonymous memory no other process can map
  // Pixels is nullptr when no memory is to be had. Shared false: anonymous memory, whose pixels a
  // window shows by copying them to the server.
  explicit TPixelMemory(size_t Bytes, bool Shared = true);
  ~TPixelMemory();
  TPixelMemory(const TPixelMemory&) = delete;
  TPixelMemory& operator=(const TPixelMemory&) = delete;
};

// A window on the screen. Calls raise EOSError naming the system call that failed, possibly one
// made by an earlier call.
class TWindow {
public:
  // Takes the window off the screen without a word about failures.
  virtual ~TWindow() = default;
  // Takes the window off the screen, raising for any failure so far.
  virtual void Destroy() = 0;
  virtual void SetBounds(int Left, int Top, int Width, int Height) = 0;
  virtual void SetCaption(const std::string& Caption) = 0;
  // A shown window is raised and, unless made with NoActivate, takes the keyboard focus.
  virtual void Show(bool Visible) = 0;
  // For the next show: false leaves the keyboard focus where it is.
  virtual void SetTakesFocus(bool TakesFocus) = 0;
  // A layered window shows only the frames given to it (nothing before the first one); a plain
  // one shows its colour.
  virtual void SetLayered(bool Layered) = 0;
  // Where the next frame of Width x Height pixels (premultiplied ARGB, packed top-down rows) is
  // to be written, in a buffer of the window's own; what it holds is unspecified.
  virtual uint32_t* FrameBuffer(int Width, int Height) = 0;
  // The next frame is Memory's first Width x Height pixels themselves, shown from there: the
  // window frees a buffer of its own. They must not change until the present has returned (a
  // hidden window reads them when it shows).
  virtual void ShowMemory(std::shared_ptr<const TPixelMemory> Memory, int Width, int Height) = 0;
  // The next frame shows nothing (its shape is empty): the window frees its pixels.
  virtual void EmptyFrame(int Width, int Height) = 0;
  // Shows the frame at Left, Top, cut to Shape (a hidden window keeps it for its showing).
  virtual void PresentFrame(int Left, int Top, const TShape& Shape) = 0;
  // Whether the screen's compositor shows the window at a constant opacity of its own
  // (SetOpacity): a frame that differs from the last only by that opacity then need not travel.
  virtual bool ComposesOpacity() = 0;
  // The opacity the compositor applies to the window's frame, sent at once (255: none).
  virtual void SetOpacity(uint8_t Opacity) = 0;
  // Whether the window server itself can show the frame scaled by a constant opacity (SetScale)
  // where no compositor does: a fade step then sends no pixels, and no scaled copy of a large
  // picture is made here.
  virtual bool ScalesFrames() = 0;
  // The opacity every pixel of the frame is scaled by (x * Scale / 255, rounded to nearest) when
  // the frame is next presented or shown again (255: none).
  virtual void SetScale(uint8_t Scale) = 0;
  // Shows the frame already given again, at the scale set, cut to Shape; false when the window
  // holds none (a failed present drops it), and then the frame must be given again.
  virtual bool PresentShape(const TShape& Shape) = 0;
  // Moves the window, keeping its frame.
  virtual void Move(int Left, int Top) = 0;
  // Whether the window shows its frames' translucency. One that does not (its screen has no alpha
  // channel) shows every pixel of a frame's shape whole.
  virtual bool Translucent() const = 0;
};

struct TKeyInput {
  unsigned Vk = 0;       // Windows virtual-key code
  unsigned ScanCode = 0; // the system's own key number
  unsigned Text = 0;     // the character the key types, 0 for none
  TShiftState Shift = 0; // modifiers and buttons held before the key
  bool Press = false;
};

// Where a presenter reports input: the subset, which turns it into window messages.
class TInput {
public:
  virtual void Key(HWND Wnd, const TKeyInput& Key) = 0;
  // Button 1 left, 2 middle, 3 right; X, Y in window coordinates; Shift before the button.
  virtual void Button(HWND Wnd, unsigned Button, int X, int Y, TShiftState Shift, bool Press) = 0;

protected:
  ~TInput() = default;
};

class TPresenter {
public:
  virtual ~TPresenter() = default;
  // Starts, in the background, what the first window will need; its failure comes out of the
  // first call that needs it.
  virtual void Prepare() {}
  // Whether what Prepare() started is still opening the connection (a thread not yet run is stopped).
  virtual bool StillOpening() const { return false; }
  // A hidden window whose input is reported for Owner.
  virtual std::unique_ptr<TWindow> CreateWindow(HWND Owner, const TWindowSetup& Setup) = 0;
  virtual Platform::TRect PrimaryMonitor() = 0;
  // Every monitor's work area (without panels), in the system's order.
  virtual std::vector<Platform::TRect> MonitorWorkAreas() = 0;
  // The index into MonitorWorkAreas() of the monitor under the pointer, 0 when none is.
  virtual int MonitorAtCursor() = 0;
  // From now on, while input is dispatched: each top-level window of another program that comes
  // onto the screen is offered to IsWanted by the process it belongs to (the server's word where it
  // has one, else the id the window carries; for a window manager's frame, the client's in it);
  // Found is called once, for the first one wanted, and watching ends.
  virtual void WatchMappedWindows(std::function<bool(int Pid)> IsWanted, std::function<void()> Found) = 0;
  // Platform::WatchXMessages, UnwatchXMessages and SendXMessage (backend.h).
  virtual void WatchXMessages(const std::string& Type, const std::string& BeginType,
                              std::function<void(const Platform::TXMessagePiece&)> Piece) = 0;
  virtual void UnwatchXMessages() = 0;
  virtual bool SendXMessage(const std::string& Type, const std::string& BeginType,
                            const std::vector<Platform::TXMessagePiece>& Pieces) = 0;
  // Reports the input that has come in.
  virtual void DispatchPending(TInput& To) = 0;
  // Returns when input may be waiting, one of Readable may be read, or at Deadline (without one,
  // only for those).
  virtual void Wait(std::optional<std::chrono::steady_clock::time_point> Deadline,
                    const std::vector<int>& Readable) = 0;
};

// The presenters the subset can run on: the X11 one, which the program runs on, or one with no
// window system behind it, whose windows keep their frames and whose waiting is sleeping.
struct TChoice {
  enum TKind { X11, Null } Kind = X11;
  Platform::TRect Screen{0, 0, 1920, 1080}; // Null: its one monitor
  bool Translucent = true;                  // Null: whether its windows show their frames' translucency
};
// The factory: makes the presenter chosen.
std::unique_ptr<TPresenter> Create(const TChoice& Choice);
// Made by each presenter's library.
std::unique_ptr<TPresenter> CreateX11();
std::unique_ptr<TPresenter> CreateNull(Platform::TRect Screen, bool Translucent);

// The subset's input, for feeding it as a presenter would.
TInput& Input();

// The presenter in use: the X11 one until Choose() makes another.
TPresenter& Current();
// Forgets every window and timer, then runs on a new presenter of Choice's kind.
void Choose(const TChoice& Choice);

} // namespace Presenter
