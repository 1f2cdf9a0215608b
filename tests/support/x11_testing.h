// Seams into the Linux backend for tests only: a presenter that needs no X server, failure
// injection, call recording and a replaceable clock. The shipped program links none of this.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"

namespace X11Testing {

// Makes the next call of one function fail the way it fails when the system is out of resources.
enum class TFailure { CreateDIBSection, CreateCompatibleDC, SelectObject };
void FailNext(TFailure What);

struct TUpdateLayeredCall {
  HWND Wnd = nullptr;
  HDC DstDC = nullptr;
  std::optional<POINT> Dst;
  std::optional<SIZE> Size;
  HDC SrcDC = nullptr;
  std::optional<POINT> SrcPoint;
  COLORREF Key = 0;
  std::optional<BLENDFUNCTION> Blend;
  DWORD Flags = 0;
  // The source pixels the call covers, top-down rows (empty when the call names none or they are
  // out of the source bitmap).
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  BOOL Result = FALSE;
};

struct TTimerCall {
  bool Set = false; // SetTimer, else KillTimer
  HWND Wnd = nullptr;
  UINT_PTR Id = 0;
  UINT Elapse = 0;
  TIMERPROC Proc = nullptr;
  UINT_PTR Result = 0;
};

// Records every UpdateLayeredWindow, SetTimer and KillTimer call while it lives. One at a time.
class TRecorder {
public:
  TRecorder();
  ~TRecorder();
  TRecorder(const TRecorder&) = delete;
  TRecorder& operator=(const TRecorder&) = delete;
  std::vector<TUpdateLayeredCall> UpdateLayered;
  std::vector<TTimerCall> Timers;
};

// Milliseconds since some fixed moment; GetTickCount gives its low 32 bits.
using TTickSource = uint64_t (*)();
// Replaces the clock behind GetTickCount (nullptr: the system's monotonic clock); returns the
// previous one.
TTickSource SetTickSource(TTickSource Source);

// What a headless screen shows of a layered window's translucency: all of it (as on a screen with a
// 32-bit ARGB visual), that with a compositor that applies windows' opacity, that with a server
// that scales frames itself (and no compositor), or nothing (as on any other: frames show whole
// inside their shape).
enum class TTranslucency { Shown, Composited, ServerScaled, None };

// Forgets every window and timer and from now on runs on a presenter with no X server: windows
// are virtual, Show/Hide still send ShowWindow, timers still fire through the message loop, and
// UpdateLayeredWindow keeps its frame (LayerOf) without showing anything.
void UseHeadless(Platform::TRect Screen = {0, 0, 1920, 1080},
                 TTranslucency Translucency = TTranslucency::Shown);
// The same reset, then back to the X display named by DISPLAY (the program's presenter).
void UseDisplay();
bool IsHeadless();
// Starts or stops the compositor of a headless screen.
void RunCompositor(bool Running);
// Whether pushes may use MIT-SHM when the server has it (default true); for windows made later.
void UseShm(bool Allowed);
// Opens the display, and from now on has frames shared through SysV segments even where the
// server takes memory files (MIT-SHM 1.2), until it is opened again.
void UseSysVSegments();
// Every DIB section made from now on in a memory file, as large ones are (true), or by the
// program's rule (false, the default).
void ShareEveryDib(bool Every);
// Opens the display, and from now on has the steps of a fade without a compositor scaled here even
// where the server could scale them, until it is opened again.
void ScaleFramesHere();

struct TWindowState {
  std::string Caption;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Visible = false;
  bool Layered = false;
  uint32_t Color = 0;
  unsigned long XWindow = 0; // 0 when headless
};
TWindowState StateOf(HWND Wnd);

// The last frame UpdateLayeredWindow gave a headless window: premultiplied ARGB after opacity
// (or before the Scale the server applies, then the Opacity a compositor applies), top-down, and
// the shape it shows (the pixels whose alpha after opacity is not 0) as YX-banded rectangles.
struct TLayerFrame {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  std::vector<Platform::TRect> Shape;
  uint8_t Scale = 255;
  uint8_t Opacity = 255;
  int FramesPresented = 0; // how many times pixels were given
  // Where the window reads the frame's pixels: a DIB's own bits when it shows them in place.
  const void* Memory = nullptr;
};
TLayerFrame LayerOf(HWND Wnd);

// Feed input through the path X events take: an X keysym and modifier state (X masks). A key
// with a Latin-1 keysym, Return, Escape, BackSpace or Tab also types its character (WM_CHAR).
void InjectKey(HWND Wnd, unsigned long Keysym, unsigned State, bool Press);
void InjectButton(HWND Wnd, unsigned Button, int X, int Y, unsigned State, bool Press);

// The X presenter's connection (a Display*), opening it if needed; nullptr when headless.
void* XDisplay();

} // namespace X11Testing
