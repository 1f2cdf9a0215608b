// The arithmetic of UpdateLayeredWindow: opacity applied to premultiplied pixels, and the shape
// of what stays visible. Pure, so it can be tested by table.
#pragma once
#include <windows.h>

#include "presenter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace WinApi {

// Source pixels: Top is the first row shown, Stride the distance in pixels to the next one.
struct TPixelsView {
  const uint32_t* Top = nullptr;
  ptrdiff_t Stride = 0;
  int Width = 0, Height = 0;
};

struct TBlend {
  uint8_t Opacity = 255;     // every channel is scaled by Opacity/255, rounded
  bool PerPixelAlpha = true; // else the source counts as opaque
  bool ColorKey = false;     // pixels of colour Key (0x00BBGGRR) become transparent
  uint32_t Key = 0;
};

// How UpdateLayeredWindow's blend function, colour key and flags combine.
TBlend BlendFrom(const BLENDFUNCTION* Blend, DWORD Flags, COLORREF Key);

// x * a / 255 rounded to nearest, for each 8-bit channel of a pixel.
inline uint32_t ScalePixel(uint32_t P, uint32_t A) {
  uint32_t RB = (P & 0x00FF00FFu) * A + 0x00800080u;
  RB = ((RB + ((RB >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t AG = ((P >> 8) & 0x00FF00FFu) * A + 0x00800080u;
  AG = (AG + ((AG >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return RB | AG;
}

// Writes Src after Blend to Dst (packed top-down rows of Src.Width) and sets Shape to the pixels
// whose alpha is not 0, as YX-banded rectangles; equal neighbouring rows share one band.
void ComposeLayer(const TPixelsView& Src, const TBlend& Blend, uint32_t* Dst, Presenter::TShape& Shape);
// The Shape ComposeLayer would give, without writing the pixels.
void ComposeShape(const TPixelsView& Src, const TBlend& Blend, Presenter::TShape& Shape);
// The least alpha above zero among Src's pixels, 0 when every pixel is clear. With per-pixel alpha
// and no colour key, the shape at an opacity whose scaling leaves that alpha above zero is the
// shape at full opacity.
uint8_t LeastAlpha(const TPixelsView& Src);
// Whether scaling by Opacity leaves Alpha above zero.
inline bool AlphaSurvives(uint8_t Alpha, uint8_t Opacity) {
  return (ScalePixel(static_cast<uint32_t>(Alpha) << 24, Opacity) >> 24) != 0;
}

} // namespace WinApi
