#include "canvas.h"

#include <algorithm>

Platform::TDCPixels TCanvas::Surface() const {
  Platform::TDCPixels P;
  if (!Platform::DCPixels(FHandle, &P))
    throw EInvalidGraphicOperation("The canvas has no 32-bit bitmap to draw on");
  return P;
}

// Bytes B, G, R, A of pixel (X, Y), X and Y inside the bitmap.
static uint8_t* PixelAt(const Platform::TDCPixels& P, int X, int Y) {
  const int MemoryRow = P.TopDown ? Y : P.Height - 1 - Y;
  return P.Bits + static_cast<ptrdiff_t>(MemoryRow) * P.Stride + static_cast<ptrdiff_t>(X) * 4;
}

TRect TCanvas::ClipRect() const {
  const Platform::TDCPixels P = Surface();
  return {0, 0, P.Width, P.Height};
}

uint32_t TCanvas::Pixels(int X, int Y) const {
  const Platform::TDCPixels P = Surface();
  if (X < 0 || Y < 0 || X >= P.Width || Y >= P.Height)
    return 0xFFFFFFFFu;
  const uint8_t* D = PixelAt(P, X, Y);
  return D[2] | static_cast<uint32_t>(D[1]) << 8 | static_cast<uint32_t>(D[0]) << 16;
}

void TCanvas::SetPixels(int X, int Y, uint32_t Color) {
  const Platform::TDCPixels P = Surface();
  if (X < 0 || Y < 0 || X >= P.Width || Y >= P.Height)
    return;
  uint8_t* D = PixelAt(P, X, Y);
  D[0] = static_cast<uint8_t>(Color >> 16);
  D[1] = static_cast<uint8_t>(Color >> 8);
  D[2] = static_cast<uint8_t>(Color);
  D[3] = 255;
}

void TCanvas::Blend(int X, int Y, int Width, int Height, const std::function<const uint8_t*(int Row)>& Row) {
  // The bitmap is looked up once: on Windows finding its row order costs a GDI round trip.
  const Platform::TDCPixels P = Surface();
  if (Width <= 0 || Height <= 0)
    return;
  // 64-bit ends: X + Width may pass the largest int.
  const int64_t First = std::max<int64_t>(X, 0), End = std::min<int64_t>(int64_t(X) + Width, P.Width);
  const int64_t Top = std::max<int64_t>(Y, 0), Bottom = std::min<int64_t>(int64_t(Y) + Height, P.Height);
  for (int64_t Line = Top; Line < Bottom; ++Line) {
    const uint8_t* Source = Row(static_cast<int>(Line - Y));
    for (int64_t I = First; I < End; ++I) {
      const uint8_t* S = Source + (I - X) * 4;
      const unsigned A = S[3];
      if (A == 0)
        continue;
      uint8_t* D = PixelAt(P, static_cast<int>(I), static_cast<int>(Line));
      for (int C = 0; C < 3; ++C) {
        // Destination bytes run B, G, R; the source's R, G, B.
        const unsigned Src = S[2 - C];
        D[C] = static_cast<uint8_t>((Src * A + D[C] * (255 - A) + 127) / 255);
      }
      D[3] = 255;
    }
  }
}
