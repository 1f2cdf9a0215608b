// Layered windows: UpdateLayeredWindow and the extended style that turns a window layered.
#include <X11/extensions/shape.h>

#include <algorithm>

#include "compose.h"
#include "display.h"
#include "gdi.h"
#include "recorder.h"
#include "window.h"

namespace X11 {
namespace {

BOOL Fail(DWORD Error) {
  SetLastError(Error);
  return FALSE;
}

void SetShape(TDisplay& D, Window W, const std::vector<XRectangle>& Shape) {
  Tag(D, "XShapeCombineRectangles");
  for (int Kind : {ShapeBounding, ShapeInput})
    ShapeRectangles(D, W, Kind, Shape);
}

bool SameShape(const std::vector<XRectangle>& A, const std::vector<XRectangle>& B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](const XRectangle& L, const XRectangle& R) {
    return L.x == R.x && L.y == R.y && L.width == R.width && L.height == R.height;
  });
}

// Gives the server the window's frame: its pixels back the window, and its shape cuts it out.
void Present(TDisplay& D, HWND__& W, bool Moved) {
  const Window XWin = W.XWin;
  // Pixels no shape lets through need not travel: the empty frame before a fade-in costs nothing.
  const bool Shown = !W.Shape.empty();
  if (Shown)
    W.Surface->Upload();
  if (!W.ServerShapeKnown || !SameShape(W.ServerShape, W.Shape)) {
    SetShape(D, XWin, W.Shape);
    W.ServerShape = W.Shape;
    W.ServerShapeKnown = true;
  }
  if (Moved) {
    Tag(D, "XMoveResizeWindow");
    XMoveResizeWindow(D.Dpy, XWin, W.Left, W.Top, static_cast<unsigned>(W.Width),
                      static_cast<unsigned>(W.Height));
  }
  // Not XClearWindow: a server paints a background through a shape of hundreds of rectangles
  // several times slower than it copies the same pixmap (about 0.8 ms against 0.15 ms on Xvfb
  // for the 301x301 splash).
  if (Shown)
    W.Surface->CopyTo(XWin);
  // The pixmap backs the window from now on, so that exposures show the frame with no repaint.
  // Set after the copy: set before, the area the new shape uncovers would be painted twice.
  if (Shown && W.ServerBackground != W.Surface->ServerPixmap()) {
    Tag(D, "XSetWindowBackgroundPixmap");
    XSetWindowBackgroundPixmap(D.Dpy, XWin, W.Surface->ServerPixmap());
    W.ServerBackground = W.Surface->ServerPixmap();
  }
  W.FramePending = false;
  try {
    if (Shown)
      W.Surface->Settle();
    else
      Poll(D);
  } catch (...) {
    // The next push starts over with a new surface.
    W.Surface.reset();
    W.ServerBackground = 0;
    throw;
  }
}

// Copies what a call would push, for the recorder.
X11Testing::TUpdateLayeredCall Describe(HWND Wnd, HDC DstDC, POINT* Dst, SIZE* Size, HDC SrcDC,
                                        POINT* SrcPoint, COLORREF Key, BLENDFUNCTION* Blend, DWORD Flags) {
  X11Testing::TUpdateLayeredCall C;
  C.Wnd = Wnd;
  C.DstDC = DstDC;
  if (Dst)
    C.Dst = *Dst;
  if (Size)
    C.Size = *Size;
  C.SrcDC = SrcDC;
  if (SrcPoint)
    C.SrcPoint = *SrcPoint;
  C.Key = Key;
  if (Blend)
    C.Blend = *Blend;
  C.Flags = Flags;
  HDC__* Dc = FindDC(SrcDC);
  HWND__* W = Find(Wnd);
  if (!Dc || !Dc->Selected || (!Size && !W))
    return C;
  const HBITMAP__& B = *Dc->Selected;
  const LONG X = SrcPoint ? SrcPoint->x : 0, Y = SrcPoint ? SrcPoint->y : 0;
  const LONG Cx = Size ? Size->cx : W->Width, Cy = Size ? Size->cy : W->Height;
  if (X < 0 || Y < 0 || Cx <= 0 || Cy <= 0 || X + Cx > B.Width || Y + Cy > B.Height)
    return C;
  C.Width = Cx;
  C.Height = Cy;
  for (LONG R = 0; R < Cy; ++R)
    C.Pixels.insert(C.Pixels.end(), B.Row(Y + R) + X, B.Row(Y + R) + X + Cx);
  return C;
}

BOOL Update(HWND Wnd, POINT* Dst, SIZE* Size, HDC SrcDC, POINT* SrcPoint, COLORREF Key, BLENDFUNCTION* Blend,
            DWORD Flags) {
  HWND__* W = Find(Wnd);
  if (!W)
    return Fail(ERROR_INVALID_WINDOW_HANDLE);
  if (!W->Layered() || (Flags & ~DWORD(ULW_COLORKEY | ULW_ALPHA | ULW_OPAQUE)))
    return Fail(ERROR_INVALID_PARAMETER);
  const int Left = Dst ? Dst->x : W->Left, Top = Dst ? Dst->y : W->Top;
  const int Width = Size ? Size->cx : W->Width, Height = Size ? Size->cy : W->Height;
  if (Width <= 0 || Height <= 0 || Width > 32767 || Height > 32767)
    return Fail(ERROR_INVALID_PARAMETER);
  const bool Moved = Left != W->Left || Top != W->Top || Width != W->Width || Height != W->Height;
  TDisplay* D = ConnectionIfOpen();
  const Window XWin = D ? W->XWin : 0;
  if (!SrcDC) {
    // Without a source only the position may change.
    if (Width != W->Width || Height != W->Height)
      return Fail(ERROR_INVALID_PARAMETER);
    if (XWin && Moved) {
      Tag(*D, "XMoveWindow");
      XMoveWindow(D->Dpy, XWin, Left, Top);
      Poll(*D);
    }
    W->Left = Left;
    W->Top = Top;
    return TRUE;
  }
  HDC__* Dc = FindDC(SrcDC);
  if (!Dc)
    return Fail(ERROR_INVALID_HANDLE);
  const HBITMAP__& B = *Dc->Selected;
  const int X = SrcPoint ? SrcPoint->x : 0, Y = SrcPoint ? SrcPoint->y : 0;
  if (X < 0 || Y < 0 || X > B.Width - Width || Y > B.Height - Height)
    return Fail(ERROR_INVALID_PARAMETER);

  if (!W->Surface || W->Surface->Width() != Width || W->Surface->Height() != Height) {
    W->Surface.reset();
    W->ServerBackground = 0;
    W->Surface = std::make_unique<TSurface>(XWin ? D : nullptr, Width, Height);
  }
  // A hidden window only keeps the frame: the server gets it when the window shows, by which
  // time a later push (the transparent one before a fade-in) has usually replaced it. The frame
  // goes to shared memory at once all the same: the pages a hidden frame faults in are then
  // the ones the first frame on screen is written to, not a second set.
  const bool OnScreen = XWin && W->Visible;
  W->Surface->PrepareForFrame(XWin != 0);
  TPixelsView Src;
  Src.Top = B.Row(Y) + X;
  Src.Stride = B.TopDown ? B.Width : -static_cast<ptrdiff_t>(B.Width);
  Src.Width = Width;
  Src.Height = Height;
  const TBlend How = BlendFrom(Blend, Flags, Key);
  // Opacity 0 leaves nothing of any source; a hidden window's frame need not even be written.
  if (How.Opacity == 0 && !OnScreen && W->Surface->DropPrivatePixels())
    W->Shape.clear();
  else
    ComposeLayer(Src, How, W->Surface->Pixels(), W->Shape);
  W->Left = Left;
  W->Top = Top;
  W->Width = Width;
  W->Height = Height;

  if (OnScreen) {
    Present(*D, *W, Moved);
  } else if (XWin) {
    W->FramePending = true;
    // The bounds go at once: the window must be in place when it maps.
    if (Moved) {
      Tag(*D, "XMoveResizeWindow");
      XMoveResizeWindow(D->Dpy, XWin, Left, Top, static_cast<unsigned>(Width), static_cast<unsigned>(Height));
    }
  }
  return TRUE;
}

// A window turning layered shows nothing until its first frame; one turning back shows its colour.
void SetLayered(HWND__& W, bool Layered) {
  W.Surface.reset();
  W.Shape.clear();
  W.FramePending = false;
  W.ServerShape.clear();
  W.ServerShapeKnown = false;
  W.ServerBackground = 0;
  TDisplay* D = ConnectionIfOpen();
  if (!D || !W.XWin)
    return;
  if (Layered) {
    SetShape(*D, W.XWin, W.Shape);
    W.ServerShapeKnown = true;
    // No background: what a frame's shape uncovers is painted by the frame's copy, not first
    // by the server with a colour.
    Tag(*D, "XSetWindowBackgroundPixmap");
    XSetWindowBackgroundPixmap(D->Dpy, W.XWin, None);
  } else {
    Tag(*D, "XShapeCombineMask");
    ShapeReset(*D, W.XWin, ShapeBounding);
    ShapeReset(*D, W.XWin, ShapeInput);
    Tag(*D, "XSetWindowBackground");
    XSetWindowBackground(D->Dpy, W.XWin, OpaquePixel(W.Color));
    Tag(*D, "XClearWindow");
    XClearWindow(D->Dpy, W.XWin);
  }
}

} // namespace

void PresentPendingFrame(TDisplay& D, HWND__& W) {
  if (W.FramePending && W.Surface)
    Present(D, W, false);
}

} // namespace X11

using namespace X11;

BOOL UpdateLayeredWindow(HWND hWnd, HDC hdcDst, POINT* pptDst, SIZE* psize, HDC hdcSrc, POINT* pptSrc,
                         COLORREF crKey, BLENDFUNCTION* pblend, DWORD dwFlags) {
  if (!Recording())
    return Update(hWnd, pptDst, psize, hdcSrc, pptSrc, crKey, pblend, dwFlags);
  auto Call = Describe(hWnd, hdcDst, pptDst, psize, hdcSrc, pptSrc, crKey, pblend, dwFlags);
  const BOOL Result = Update(hWnd, pptDst, psize, hdcSrc, pptSrc, crKey, pblend, dwFlags);
  Call.Result = Result;
  RecordUpdateLayered(std::move(Call));
  return Result;
}

LONG GetWindowLongW(HWND hWnd, int nIndex) {
  HWND__* W = Find(hWnd);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (nIndex) {
  case GWL_EXSTYLE:
    return W->ExStyle;
  case GWL_STYLE: {
    // WS_OVERLAPPEDWINDOW for a window with a frame.
    DWORD Style = W->Borderless ? WS_POPUP : 0x00CF0000;
    if (W->Visible)
      Style |= WS_VISIBLE;
    return static_cast<LONG>(Style);
  }
  default:
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
  HWND__* W = Find(hWnd);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (nIndex != GWL_EXSTYLE) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  const LONG Old = W->ExStyle;
  W->ExStyle = dwNewLong;
  if ((Old ^ dwNewLong) & WS_EX_LAYERED)
    SetLayered(*W, (dwNewLong & WS_EX_LAYERED) != 0);
  SetLastError(ERROR_SUCCESS);
  return Old;
}
