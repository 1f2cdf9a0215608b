// Drawing a picture onto a canvas.
#include <algorithm>
#include <vector>

#include "pngimage.h"

namespace {

// Nearest-neighbour sampling by pixel centres: pixel D of a span of DstCount pixels shows source
// pixel floor((D + 0.5) * SrcCount / DstCount). Same-size spans map one to one, and in a stretch
// every source pixel covers as equal a share as whole pixels allow. Unsigned 64-bit: 2D+1 is
// below 2^33 and SrcCount below 2^31, so the product fits.
int SourceIndex(int64_t D, int64_t DstCount, int SrcCount) {
  return static_cast<int>((uint64_t(2 * D + 1) * uint64_t(SrcCount)) / uint64_t(2 * DstCount));
}

} // namespace

// Each visible pixel of Rect takes its source pixel's colour and opacity (GetPixel and
// GetAlpha: the alpha channel, the palette entry's alpha, or 0 on the tRNS colour) and is blended
// onto the canvas by TCanvas::Blend: straight alpha, source over an opaque destination,
// dst = (src*a + dst*(255-a) + 127) / 255, alpha 255 wherever a > 0, untouched where a = 0.
// Only the pixels of Rect inside the canvas's bitmap are sampled, so a far-off or huge Rect costs
// no more than the bitmap. An empty Rect (or one with Right < Left) draws nothing.
void TPngImage::Draw(TCanvas* Canvas, const TRect& Rect) const {
  if (Empty())
    return;
  if (!Canvas)
    throw EInvalidGraphicOperation("There is no canvas to draw on");
  const TRect Clip = Canvas->ClipRect();
  const int64_t RectWidth = int64_t(Rect.Right) - Rect.Left;
  const int64_t RectHeight = int64_t(Rect.Bottom) - Rect.Top;
  if (RectWidth <= 0 || RectHeight <= 0)
    return;
  const int Left = std::max(Rect.Left, Clip.Left), Right = std::min(Rect.Right, Clip.Right);
  const int Top = std::max(Rect.Top, Clip.Top), Bottom = std::min(Rect.Bottom, Clip.Bottom);
  if (Left >= Right || Top >= Bottom)
    return;

  const int Count = Right - Left;
  std::vector<int> Columns(static_cast<size_t>(Count));
  for (int I = 0; I < Count; ++I)
    Columns[size_t(I)] = SourceIndex(int64_t(Left) + I - Rect.Left, RectWidth, Width());
  std::vector<uint8_t> Row(static_cast<size_t>(Count) * 4);
  int RowOf = -1; // the source row Row holds: a shrunk or stretched picture repeats rows
  Canvas->Blend(Left, Top, Count, Bottom - Top, [&](int Line) {
    const int SourceY = SourceIndex(int64_t(Top) + Line - Rect.Top, RectHeight, Height());
    if (SourceY != RowOf) {
      for (int I = 0; I < Count; ++I) {
        const uint32_t C = GetPixel(Columns[size_t(I)], SourceY);
        uint8_t* P = &Row[size_t(I) * 4];
        P[0] = uint8_t(C);
        P[1] = uint8_t(C >> 8);
        P[2] = uint8_t(C >> 16);
        P[3] = GetAlpha(Columns[size_t(I)], SourceY);
      }
      RowOf = SourceY;
    }
    return Row.data();
  });
}
