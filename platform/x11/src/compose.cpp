/*
 * Builds one frame of a layered window: the pixels go into a packed buffer, and the same pass
 * collects the rectangles that cover every pixel with some alpha. BlendFrom boils the caller's
 * flags and blend function down to a TBlend, and ComposeLayer uses that to pick one of eight
 * instantiations of a single loop. The options are thus settled once per frame, not tested for
 * each pixel.
 */
#include "compose.h"

#include <algorithm>

namespace X11 {
namespace {

// The rows [First, Shape.size()) just added repeat the band [PrevFirst, First) right above them.
bool SameRuns(const std::vector<XRectangle>& Shape, size_t PrevFirst, size_t First, int Y) {
  const size_t Count = Shape.size() - First;
  if (First - PrevFirst != Count || Count == 0) return false;
  // Equal runs are not enough, the bands must also touch: a band at y 3 of height 2 ends at 5, so
  // a row at Y 6 stays separate.
  if (Shape[PrevFirst].y + Shape[PrevFirst].height != Y) return false;
  for (size_t I = 0; I < Count; ++I)
    if (Shape[PrevFirst + I].x != Shape[First + I].x || Shape[PrevFirst + I].width != Shape[First + I].width)
      return false;
  return true;
}

template <bool PerPixel, bool Keyed, bool Scaled>
void Compose(const TPixelsView& Src, const TBlend& Blend, uint32_t* Dst, std::vector<XRectangle>& Shape) {
  // A COLORREF holds red in its low byte, a pixel holds blue there: key 0x112233 becomes 0x332211.
  const uint32_t KeyPixel = ((Blend.Key & 0xFF) << 16) | (Blend.Key & 0xFF00) | ((Blend.Key >> 16) & 0xFF);
  const uint32_t A = Blend.Opacity;
  size_t PrevBand = 0;
  for (int Y = 0; Y < Src.Height; ++Y) {
    const uint32_t* S = Src.Top + Y * Src.Stride;
    uint32_t* D = Dst + static_cast<ptrdiff_t>(Y) * Src.Width;
    const size_t Band = Shape.size();
    int RunStart = -1;
    for (int X = 0; X < Src.Width; ++X) {
      uint32_t P = S[X];
      if constexpr (!PerPixel) P |= 0xFF000000u;
      if constexpr (Keyed)
        if ((P & 0x00FFFFFFu) == KeyPixel) P = 0;
      if constexpr (Scaled)
        if (P) P = ScalePixel(P, A);
      D[X] = P;
      if (P >> 24) {
        if (RunStart < 0) RunStart = X;
      } else if (RunStart >= 0) {
        Shape.push_back({static_cast<short>(RunStart), static_cast<short>(Y), static_cast<unsigned short>(X - RunStart), 1});
        RunStart = -1;
      }
    }
    if (RunStart >= 0)
      Shape.push_back(
          {static_cast<short>(RunStart), static_cast<short>(Y), static_cast<unsigned short>(Src.Width - RunStart), 1});
    // Equal neighbouring rows become one taller band: runs 2 to 5 on rows 0 and 1 end as {2, 0, 4,
    // 2}. An empty row leaves PrevBand alone, and SameRuns then sees the gap.
    if (Band > 0 && SameRuns(Shape, PrevBand, Band, Y)) {
      for (size_t I = PrevBand; I < Band; ++I) ++Shape[I].height;
      Shape.resize(Band);
    } else if (Shape.size() > Band) {
      PrevBand = Band;
    }
  }
}

using TComposer = void (*)(const TPixelsView&, const TBlend&, uint32_t*, std::vector<XRectangle>&);
constexpr TComposer Composers[8] = {
    Compose<false, false, false>, Compose<false, false, true>, Compose<false, true, false>, Compose<false, true, true>,
    Compose<true, false, false>,  Compose<true, false, true>,  Compose<true, true, false>,  Compose<true, true, true>,
};

} // namespace

TBlend BlendFrom(const BLENDFUNCTION* Blend, DWORD Flags, COLORREF Key) {
  TBlend B;
  B.ColorKey = (Flags & ULW_COLORKEY) != 0;
  B.Key = Key;
  // ULW_OPAQUE wins over ULW_ALPHA; without a usable blend, Opacity keeps TBlend's default.
  if ((Flags & ULW_ALPHA) && !(Flags & ULW_OPAQUE) && Blend) {
    B.Opacity = Blend->SourceConstantAlpha;
    B.PerPixelAlpha = (Blend->AlphaFormat & AC_SRC_ALPHA) != 0;
  } else {
    B.PerPixelAlpha = false;
  }
  return B;
}

void ComposeLayer(const TPixelsView& Src, const TBlend& Blend, uint32_t* Dst, std::vector<XRectangle>& Shape) {
  Shape.clear();
  // The bits must follow the order of Composers: per-pixel alpha, no key and opacity 128 give 4 |
  // 1 = 5, Compose<true, false, true>.
  const int Index = (Blend.PerPixelAlpha ? 4 : 0) | (Blend.ColorKey ? 2 : 0) | (Blend.Opacity != 255 ? 1 : 0);
  Composers[Index](Src, Blend, Dst, Shape);
}

} // namespace X11
