// The backend's record of a window and the registry of live ones.
#pragma once
#include <windows.h>

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "surface.h"

// What an HWND points to on X11.
struct HWND__ {
  Platform::TWindowSink* Sink = nullptr;
  uint64_t Serial = 0; // tells a window from a later one at the same address
  Window XWin = 0;     // 0 when headless
  std::string Caption;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  uint32_t Color = 0; // 0x00BBGGRR
  bool Borderless = false;
  bool StayOnTop = false;
  bool Visible = false;
  LONG ExStyle = 0;
  bool Layered() const { return (ExStyle & WS_EX_LAYERED) != 0; }
  // The last frame pushed by UpdateLayeredWindow; the shape is the pixels it left visible.
  std::unique_ptr<X11::TSurface> Surface;
  std::vector<XRectangle> Shape;
  // A frame pushed while the window was hidden, not yet given to the server.
  bool FramePending = false;
  // What the server was last given: a fade repeats the same shape on every step, and resending
  // hundreds of rectangles makes the server recompute the window's clip each time.
  std::vector<XRectangle> ServerShape;
  bool ServerShapeKnown = false;
  Pixmap ServerBackground = 0;
};

namespace X11 {

struct TDisplay;

// The live window behind a handle, or nullptr for a stale or foreign one.
HWND__* Find(HWND Wnd);
// The live window behind an X window id, or nullptr.
HWND__* FindX(Window XWin);
// Delivers a message to the window's sink; false when the window went away meanwhile.
bool Deliver(HWND Wnd, uint32_t Msg, uintptr_t WParam, intptr_t LParam);
// Destroys every window (the sinks hear nothing).
void DestroyAllWindows();
// The pixel value of a 0x00BBGGRR colour on the backend's visual, fully opaque.
unsigned long OpaquePixel(uint32_t Color);
// Gives the server the frame pushed while the window was hidden (before it maps).
void PresentPendingFrame(TDisplay& D, HWND__& W);

} // namespace X11
