// Layered windows: UpdateLayeredWindow and the extended style that turns a window layered.
#include "compose.h"
#include "gdi.h"
#include "window.h"

namespace WinApi {
namespace {

BOOL Fail(DWORD Error) {
  SetLastError(Error);
  return FALSE;
}

// The shape of the window's unscaled frame at Opacity: its own whole, or nothing at 0. The
// compositor scales every pixel by the opacity, so a faint one that scaling leaves at alpha 0
// shows nothing inside the whole shape either: a fade's steps need no shape of their own, which
// for a large picture with a ragged edge is megabytes of rectangles that the server and the
// compositor take tens of milliseconds each to take in. True when the window's shape changes.
bool ShapeAt(HWND__& W, uint8_t Opacity) {
  TUnscaledFrame& U = W.Unscaled;
  if (U.ShapeShown == (Opacity != 0))
    return false;
  U.ShapeShown = Opacity != 0;
  if (U.ShapeShown)
    W.Shape = U.Shape;
  else
    W.Shape.clear();
  return true;
}

// Whether the window's unscaled frame is the source's pixels as they are now, in place, shown the
// same way.
bool Same(const TUnscaledFrame& U, const HWND__& W, HBITMAP__& B, int X, int Y, const TBlend& How, int Left,
          int Top, int Width, int Height, bool Composited) {
  return U.Bitmap && U.Bitmap == B.Serial && U.Generation == B.Written.Generation() && U.X == X && U.Y == Y &&
         U.PerPixelAlpha == How.PerPixelAlpha && U.ColorKey == How.ColorKey && U.Key == How.Key &&
         U.Composited == Composited && W.Left == Left && W.Top == Top && W.Width == Width &&
         W.Height == Height;
}

// Whether the frame at How is the bitmap itself as it lies in memory, which the window then shows
// with no copy: the whole of a top-down bitmap, unchanged by the blend.
bool FrameIsBitmap(const HBITMAP__& B, int X, int Y, int Width, int Height, const TBlend& How) {
  return !B.Stock && B.TopDown && X == 0 && Y == 0 && Width == B.Width && Height == B.Height &&
         How.Opacity == 255 && How.PerPixelAlpha && !How.ColorKey;
}

// Gives the window its next frame, Src at How, and sets Shape to what Src at ShapeOpacity leaves
// visible.
void GiveFrame(HWND__& W, const HBITMAP__& B, int X, int Y, const TPixelsView& Src, const TBlend& How,
               uint8_t ShapeOpacity, Presenter::TShape& Shape) {
  TBlend ShapeHow = How;
  ShapeHow.Opacity = ShapeOpacity;
  if (FrameIsBitmap(B, X, Y, Src.Width, Src.Height, How)) {
    W.Shown->ShowMemory(B.Memory, Src.Width, Src.Height);
    ComposeShape(Src, ShapeHow, Shape);
  } else if (How.Opacity == 0) {
    // Nothing of any source survives opacity 0: the transparent frame before a fade-in.
    W.Shown->EmptyFrame(Src.Width, Src.Height);
    Shape.clear();
  } else {
    ComposeLayer(Src, How, W.Shown->FrameBuffer(Src.Width, Src.Height), Shape);
    if (ShapeOpacity != How.Opacity)
      ComposeShape(Src, ShapeHow, Shape);
  }
}

// A step of a fade on the frame the window holds unscaled; false when the presenter no longer
// holds it. On a compositor the opacity changes, and the shape only to or from nothing; where the
// server scales the frame, the shape is what the scaled pixels leave visible, as for a frame
// scaled here.
bool ShowAgain(HWND__& W, const TPixelsView& Src, const TBlend& How) {
  if (W.Unscaled.Composited) {
    W.Shown->SetOpacity(How.Opacity);
    if (!ShapeAt(W, How.Opacity))
      return true;
  } else {
    const TUnscaledFrame& U = W.Unscaled;
    if (U.LeastAlpha != 0 && How.Opacity != 0 && AlphaSurvives(U.LeastAlpha, How.Opacity))
      W.Shape = U.Shape;
    else
      ComposeShape(Src, How, W.Shape);
    W.Shown->SetScale(How.Opacity);
  }
  if (W.Shown->PresentShape(W.Shape))
    return true;
  W.Unscaled = {};
  return false;
}

// The source's pixels go to the window whole, the compositor or the server applying the opacity;
// the source is watched for writes so that a later push of the same pixels sends none.
void PresentUnscaled(HWND__& W, HBITMAP__& B, int X, int Y, const TPixelsView& Src, const TBlend& How,
                     int Left, int Top, bool Composited) {
  TUnscaledFrame& U = W.Unscaled;
  U = {};
  TBlend Whole = How;
  Whole.Opacity = 255;
  if (Composited) {
    GiveFrame(W, B, X, Y, Src, Whole, 255, U.Shape);
    U.ShapeShown = How.Opacity == 0; // so that ShapeAt sets the shape at How
    ShapeAt(W, How.Opacity);
    W.Shown->SetScale(255);
    W.Shown->SetOpacity(How.Opacity);
  } else {
    GiveFrame(W, B, X, Y, Src, Whole, How.Opacity, W.Shape);
    // Most pictures' pixels are opaque or clear: every step of a fade but the last is then cut to
    // the same shape, the picture's own.
    if (How.Opacity == 255 && How.PerPixelAlpha && !How.ColorKey) {
      U.Shape = W.Shape;
      U.LeastAlpha = LeastAlpha(Src);
    }
    W.Shown->SetOpacity(255);
    W.Shown->SetScale(How.Opacity);
  }
  W.Left = Left;
  W.Top = Top;
  W.Width = Src.Width;
  W.Height = Src.Height;
  W.Shown->PresentFrame(Left, Top, W.Shape);
  const size_t Bytes = static_cast<size_t>(B.Width) * static_cast<size_t>(B.Height) * 4;
  if (!B.Written.Watch(B.Bits(), Bytes))
    return;
  U.Bitmap = B.Serial;
  U.Generation = B.Written.Generation();
  U.X = X;
  U.Y = Y;
  U.PerPixelAlpha = How.PerPixelAlpha;
  U.ColorKey = How.ColorKey;
  U.Key = How.Key;
  U.Composited = Composited;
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
  if (!SrcDC) {
    // Without a source only the position may change.
    if (Width != W->Width || Height != W->Height)
      return Fail(ERROR_INVALID_PARAMETER);
    if (Left != W->Left || Top != W->Top)
      W->Shown->Move(Left, Top);
    W->Left = Left;
    W->Top = Top;
    return TRUE;
  }
  HDC__* Dc = FindDC(SrcDC);
  if (!Dc)
    return Fail(ERROR_INVALID_HANDLE);
  HBITMAP__& B = *Dc->Selected;
  const int X = SrcPoint ? SrcPoint->x : 0, Y = SrcPoint ? SrcPoint->y : 0;
  if (X < 0 || Y < 0 || X > B.Width - Width || Y > B.Height - Height)
    return Fail(ERROR_INVALID_PARAMETER);

  TPixelsView Src;
  Src.Top = B.Row(Y) + X;
  Src.Stride = B.TopDown ? B.Width : -static_cast<ptrdiff_t>(B.Width);
  Src.Width = Width;
  Src.Height = Height;
  TBlend How = BlendFrom(Blend, Flags, Key);
  // Without translucency a constant opacity could only darken the picture: every step of a fade
  // shows it whole, cut out by its own alpha.
  if (!W->Shown->Translucent())
    How.Opacity = 255;
  if (W->Shown->Translucent()) {
    const bool Composited = W->Shown->ComposesOpacity();
    if (Composited || W->Shown->ScalesFrames()) {
      if (Same(W->Unscaled, *W, B, X, Y, How, Left, Top, Width, Height, Composited) &&
          ShowAgain(*W, Src, How))
        return TRUE;
      PresentUnscaled(*W, B, X, Y, Src, How, Left, Top, Composited);
      return TRUE;
    }
  }
  W->Unscaled = {};
  W->Shown->SetOpacity(255);
  W->Shown->SetScale(255);
  // Only the steps of a fade need a frame of their own; at full opacity the window shows the bitmap.
  GiveFrame(*W, B, X, Y, Src, How, How.Opacity, W->Shape);
  W->Left = Left;
  W->Top = Top;
  W->Width = Width;
  W->Height = Height;
  W->Shown->PresentFrame(Left, Top, W->Shape);
  return TRUE;
}

// A window turning layered shows nothing until its first frame; one turning back shows its colour.
void SetLayered(HWND__& W, bool Layered) {
  W.Shape.clear();
  W.Unscaled = {};
  W.Shown->SetLayered(Layered);
}

} // namespace
} // namespace WinApi

using namespace WinApi;

BOOL UpdateLayeredWindow(HWND hWnd, HDC, POINT* pptDst, SIZE* psize, HDC hdcSrc, POINT* pptSrc,
                         COLORREF crKey, BLENDFUNCTION* pblend, DWORD dwFlags) {
  return Update(hWnd, pptDst, psize, hdcSrc, pptSrc, crKey, pblend, dwFlags);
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
