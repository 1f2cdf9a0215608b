#include "xwindow.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>

#include "display.h"
#include "sysutils.h"
#include "visual.h"

namespace X11 {
namespace {

unsigned Extent(int V) {
  return static_cast<unsigned>(std::max(V, 1));
}

void SetNames(TDisplay& D, Window W, const std::string& Caption) {
  XChangeProperty(D.Dpy, W, D.NetWmName, D.Utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Caption.data()), static_cast<int>(Caption.size()));
  // Plain ASCII is what XStdICCTextStyle would store as STRING anyway; going through it would
  // load Xlib's locale database (about 3 million instructions and 100 KB of files) at start-up.
  if (std::all_of(Caption.begin(), Caption.end(), [](char C) { return C >= 0x20 && C < 0x7F; })) {
    XChangeProperty(D.Dpy, W, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Caption.data()), static_cast<int>(Caption.size()));
    return;
  }
  char* List[] = {const_cast<char*>(Caption.c_str())};
  XTextProperty Text{};
  if (Xutf8TextListToTextProperty(D.Dpy, List, 1, XStdICCTextStyle, &Text) >= Success) {
    XSetWMName(D.Dpy, W, &Text);
    XFree(Text.value);
  }
}

void SetProperties(TDisplay& D, Window W, const Presenter::TWindowSetup& Setup) {
  SetNames(D, W, Setup.Caption);
  XChangeProperty(D.Dpy, W, D.NetWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&D.NetWmWindowTypeSplash), 1);
  if (Setup.StayOnTop)
    XChangeProperty(D.Dpy, W, D.NetWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&D.NetWmStateAbove), 1);
  long Pid = getpid();
  XChangeProperty(D.Dpy, W, D.NetWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&Pid), 1);
  XClassHint Class{const_cast<char*>("splash"), const_cast<char*>("Splash")};
  XSetClassHint(D.Dpy, W, &Class);
}

bool SameShape(const Presenter::TShape& A, const Presenter::TShape& B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](const auto& L, const auto& R) {
    return L.X == R.X && L.Y == R.Y && L.Width == R.Width && L.Height == R.Height;
  });
}

} // namespace

TXWindow::TXWindow(TDisplay& D, HWND Owner, const Presenter::TWindowSetup& Setup, bool AllowShm)
    : FDisplay(D), FOwner(Owner), FAllowShm(AllowShm), FLeft(Setup.Left), FTop(Setup.Top),
      FWidth(Setup.Width), FHeight(Setup.Height), FColor(Setup.Color), FTakesFocus(!Setup.NoActivate) {
  XSetWindowAttributes A{};
  A.override_redirect = True;
  A.colormap = D.Cmap;
  A.border_pixel = 0;
  A.background_pixel = OpaquePixel(D, Setup.Color);
  A.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                 ButtonReleaseMask | FocusChangeMask;
  // No wait for the server here: a failure surfaces, named, at the next check (at the latest
  // the first push or show).
  Tag(D, "XCreateWindow");
  FXWin =
      XCreateWindow(D.Dpy, D.Root, FLeft, FTop, Extent(FWidth), Extent(FHeight), 0, D.Depth, InputOutput,
                    D.Vis, CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &A);
  Tag(D, "XChangeProperty");
  SetProperties(D, FXWin, Setup);
  D.Windows.push_back(this);
}

TXWindow::~TXWindow() {
  std::erase(FDisplay.Windows, this);
  if (!FXWin)
    return;
  FSurface.reset();
  XDestroyWindow(FDisplay.Dpy, FXWin);
  Sync(FDisplay);
}

void TXWindow::Destroy() {
  FSurface.reset();
  Tag(FDisplay, "XDestroyWindow");
  XDestroyWindow(FDisplay.Dpy, FXWin);
  FXWin = 0;
  Check(FDisplay, "XDestroyWindow");
}

void TXWindow::SetBounds(int Left, int Top, int Width, int Height) {
  FLeft = Left;
  FTop = Top;
  FWidth = Width;
  FHeight = Height;
  Tag(FDisplay, "XMoveResizeWindow");
  XMoveResizeWindow(FDisplay.Dpy, FXWin, Left, Top, Extent(Width), Extent(Height));
}

void TXWindow::SetCaption(const std::string& Caption) {
  Tag(FDisplay, "XChangeProperty");
  SetNames(FDisplay, FXWin, Caption);
}

void TXWindow::Show(bool Visible) {
  TDisplay& D = FDisplay;
  if (Visible) {
    // The frame given while hidden is the window's first content.
    if (FFramePending)
      Present(false);
    // A layered window that shows nothing yet (the start of a fade-in) maps now, cut to nothing:
    // the server maps it while the program waits for the fade's timer, and the first step, which
    // makes the first pixel, only gives it its shape and pixels (its push took 0.30 ms against
    // 0.33 ms with the map in it, for the 301x301 splash on Xvfb).
    Tag(D, "XMapRaised");
    XMapRaised(D.Dpy, FXWin);
    // The keyboard focus follows, when wanted, once the server reports the window mapped
    // (x11_input.cpp); the fade that follows a window showing nothing holds the thread, so that
    // one takes it now: an override-redirect window is viewable as soon as the server has mapped it.
    if (FLayered && FShape.empty() && FTakesFocus) {
      Tag(D, "XSetInputFocus");
      XSetInputFocus(D.Dpy, FXWin, RevertToParent, CurrentTime);
    }
  } else {
    Tag(D, "XUnmapWindow");
    XUnmapWindow(D.Dpy, FXWin);
  }
  FVisible = Visible;
  Poll(D);
}

// The bounding shape alone: where no input shape is set, the server takes clicks only inside the
// bounding one, and a second region of the same hundreds of rectangles cost the server time at the
// first frame and at each step of a fade.
void TXWindow::SetShape(const Presenter::TShape& Shape) {
  TagAt(ShapeRectangles(FDisplay, FXWin, ShapeBounding, Shape), "XShapeCombineRectangles");
}

// A window turning layered shows nothing until its first frame; one turning back shows its colour.
void TXWindow::SetLayered(bool Layered) {
  FLayered = Layered;
  FSurface.reset();
  FShape.clear();
  FFramePending = false;
  FServerShape.clear();
  FServerShapeKnown = false;
  FServerBackground = 0;
  SetOpacity(255);
  FScale = FShownScale = 255;
  TDisplay& D = FDisplay;
  if (Layered) {
    SetShape(FShape);
    FServerShapeKnown = true;
    // No background: what a frame's shape uncovers is painted by the frame's copy, not first
    // by the server with a colour.
    Tag(D, "XSetWindowBackgroundPixmap");
    XSetWindowBackgroundPixmap(D.Dpy, FXWin, None);
  } else {
    for (int Kind : {ShapeBounding, ShapeInput})
      TagAt(ShapeReset(D, FXWin, Kind), "XShapeCombineMask");
    Tag(D, "XSetWindowBackground");
    XSetWindowBackground(D.Dpy, FXWin, OpaquePixel(D, FColor));
    Tag(D, "XClearWindow");
    XClearWindow(D.Dpy, FXWin);
  }
}

void TXWindow::NewSurface(int Width, int Height, std::shared_ptr<const Presenter::TPixelMemory> Memory) {
  FSurface.reset();
  FServerBackground = 0;
  FSurface = std::make_unique<TSurface>(FDisplay, Width, Height, FAllowShm, std::move(Memory));
}

uint32_t* TXWindow::FrameBuffer(int Width, int Height) {
  if (!FSurface || FSurface->Memory() || FSurface->Width() != Width || FSurface->Height() != Height)
    NewSurface(Width, Height, nullptr);
  FFrameWidth = Width;
  FFrameHeight = Height;
  // A hidden window only keeps the frame: the server gets it when the window shows, by which
  // time a later push has usually replaced it. The frame goes to shared memory at once all the
  // same: the pages a hidden frame faults in are then the ones the first frame on screen is
  // written to, not a second set.
  FSurface->PrepareForFrame();
  FUploaded = FPreloaded = false;
  return FSurface->Pixels();
}

void TXWindow::ShowMemory(std::shared_ptr<const Presenter::TPixelMemory> Memory, int Width, int Height) {
  if (!FSurface || FSurface->Memory() != Memory.get() || FSurface->Width() != Width ||
      FSurface->Height() != Height)
    NewSurface(Width, Height, std::move(Memory));
  FFrameWidth = Width;
  FFrameHeight = Height;
  FSurface->PrepareForFrame();
  FUploaded = FPreloaded = false;
}

void TXWindow::EmptyFrame(int Width, int Height) {
  // The window's background keeps what the server last showed; the pixels here go.
  FSurface.reset();
  FServerBackground = 0;
  FFrameWidth = Width;
  FFrameHeight = Height;
  FUploaded = FPreloaded = false;
}

void TXWindow::PresentFrame(int Left, int Top, const Presenter::TShape& Shape) {
  const int Width = FFrameWidth, Height = FFrameHeight;
  const bool Moved = Left != FLeft || Top != FTop || Width != FWidth || Height != FHeight;
  FLeft = Left;
  FTop = Top;
  FWidth = Width;
  FHeight = Height;
  FShape = Shape;
  PreloadInvisible();
  if (FVisible) {
    Present(Moved);
    return;
  }
  FFramePending = true;
  // The bounds go at once: the window must be in place when it maps.
  if (Moved) {
    Tag(FDisplay, "XMoveResizeWindow");
    XMoveResizeWindow(FDisplay.Dpy, FXWin, Left, Top, static_cast<unsigned>(Width),
                      static_cast<unsigned>(Height));
  }
}

// A frame at scale or opacity 0 shows nothing: it starts a fade-in, and its pixels go to the
// server now, while the window maps, so that the first step only has them scaled or drawn.
void TXWindow::PreloadInvisible() {
  if ((FScale == 0 || FOpacity == 0) && FSurface && !FUploaded && !FPreloaded) {
    FSurface->Upload();
    FPreloaded = true;
  }
}

bool ComposesOpacity(TDisplay& D) {
  // Asked each time: a compositor may come or go while the window shows.
  return D.Argb && CompositorRuns(D);
}

bool ScalesFrames(TDisplay& D) {
  return D.Scaling.Available(D);
}

bool TXWindow::ComposesOpacity() {
  return X11::ComposesOpacity(FDisplay);
}

void TXWindow::SetOpacity(uint8_t Opacity) {
  if (Opacity == FOpacity)
    return;
  FOpacity = Opacity;
  TDisplay& D = FDisplay;
  if (Opacity == 255) {
    Tag(D, "XDeleteProperty");
    XDeleteProperty(D.Dpy, FXWin, D.NetWmWindowOpacity);
  } else {
    // The property's scale is 0 to 0xFFFFFFFF.
    const long Value = static_cast<long>(Opacity * 0x01010101u);
    Tag(D, "XChangeProperty");
    XChangeProperty(D.Dpy, FXWin, D.NetWmWindowOpacity, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&Value), 1);
  }
  // Sent at once: most steps of a fade on a compositor are this change alone, made while the
  // fade holds the thread.
  Poll(D);
}

bool TXWindow::ScalesFrames() {
  return X11::ScalesFrames(FDisplay);
}

bool TXWindow::PresentShape(const Presenter::TShape& Shape) {
  if (!FSurface)
    return false;
  FShape = Shape;
  // A hidden window gives its shape with its frame when it shows.
  if (!FVisible) {
    PreloadInvisible();
    FFramePending = true;
    return true;
  }
  // The frame was given while nothing of it showed (before a fade-in), or is shown at another
  // scale: the server gets its pixels, or scales them anew, now.
  if ((!FUploaded || FScale != FShownScale) && !FShape.empty()) {
    Present(false);
    return true;
  }
  if (!FServerShapeKnown || !SameShape(FServerShape, FShape)) {
    SetShape(FShape);
    FServerShape = FShape;
    FServerShapeKnown = true;
  }
  Poll(FDisplay);
  return true;
}

void TXWindow::Move(int Left, int Top) {
  FLeft = Left;
  FTop = Top;
  Tag(FDisplay, "XMoveWindow");
  XMoveWindow(FDisplay.Dpy, FXWin, Left, Top);
  Poll(FDisplay);
}

bool TXWindow::Translucent() const {
  return FDisplay.Argb;
}

// Gives the server the window's frame: its pixels back the window, and its shape cuts it out.
void TXWindow::Present(bool Moved) {
  TDisplay& D = FDisplay;
  // Pixels no shape lets through need not travel: the empty frame before a fade-in costs nothing.
  const bool Shown = FSurface && !FShape.empty();
  if (Shown) {
    if (!FUploaded && !FPreloaded)
      FSurface->Upload();
    FUploaded = true;
    FSurface->ScaleTo(FScale);
    FShownScale = FScale;
  }
  if (!FServerShapeKnown || !SameShape(FServerShape, FShape)) {
    SetShape(FShape);
    FServerShape = FShape;
    FServerShapeKnown = true;
  }
  if (Moved) {
    Tag(D, "XMoveResizeWindow");
    XMoveResizeWindow(D.Dpy, FXWin, FLeft, FTop, static_cast<unsigned>(FWidth),
                      static_cast<unsigned>(FHeight));
  }
  FFramePending = false;
  // Not XClearWindow: a server paints a background through a shape of hundreds of rectangles
  // several times slower than it copies the same pixmap (about 0.8 ms against 0.15 ms on Xvfb
  // for the 301x301 splash).
  if (Shown)
    FSurface->CopyTo(FXWin);
  // The pixmap backs the window from now on, so that exposures show the frame with no repaint.
  // Set after the copy: set before, the area the new shape uncovers would be painted twice.
  if (Shown && FServerBackground != FSurface->ServerPixmap()) {
    TagAt(SetBackgroundPixmap(D, FXWin, FSurface->ServerPixmap()), "XSetWindowBackgroundPixmap");
    FServerBackground = FSurface->ServerPixmap();
  }
  try {
    if (Shown)
      FSurface->Settle();
    else
      Poll(D);
  } catch (...) {
    // The next push starts over with a new surface.
    FSurface.reset();
    FServerBackground = 0;
    throw;
  }
}

} // namespace X11
