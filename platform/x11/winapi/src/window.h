// The subset's record of a window and the registry of live ones.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend.h"
#include "presenter.h"

// While a compositor applies a layered window's opacity, or the window server scales its frame,
// the window holds its source's pixels unscaled; this is that source, so that a push of the same
// pixels at another opacity sends only the opacity and the shape (on a compositor, only to and
// from nothing at opacity 0).
struct TUnscaledFrame {
  uint64_t Bitmap = 0;     // the source bitmap's serial; 0: the frame holds no unscaled source
  uint64_t Generation = 0; // of the bitmap's write watch
  int X = 0, Y = 0;
  bool PerPixelAlpha = true, ColorKey = false;
  uint32_t Key = 0;
  bool Composited = false; // the compositor applies the opacity, else the server scales the frame
  // What the source leaves visible unscaled, and whether the window is cut to it now (else to
  // nothing, at opacity 0).
  Presenter::TShape Shape;
  bool ShapeShown = false;
  // Where the server scales the frame: the source's least visible alpha (0: not known), so that a
  // step whose scaling leaves it visible is cut to Shape, unscaled, without looking at the pixels.
  uint8_t LeastAlpha = 0;
};

// What an HWND points to.
struct HWND__ {
  Platform::TWindowSink* Sink = nullptr;
  uint64_t Serial = 0; // tells a window from a later one at the same address
  std::unique_ptr<Presenter::TWindow> Shown;
  std::string Caption;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  uint32_t Color = 0; // 0x00BBGGRR
  bool Borderless = false;
  bool StayOnTop = false;
  bool Visible = false;
  LONG ExStyle = 0;
  bool Layered() const { return (ExStyle & WS_EX_LAYERED) != 0; }
  // The shape of the last frame pushed by UpdateLayeredWindow: the pixels it left visible.
  Presenter::TShape Shape;
  TUnscaledFrame Unscaled;
};

namespace WinApi {

// The live window behind a handle, or nullptr for a stale or foreign one.
HWND__* Find(HWND Wnd);
// Delivers a message to the window's sink; false when the window went away meanwhile.
bool Deliver(HWND Wnd, uint32_t Msg, uintptr_t WParam, intptr_t LParam);
// Destroys every window (the sinks hear nothing).
void DestroyAllWindows();

} // namespace WinApi
