// The visual the presenter's windows are made with, and pixel values on it.
#pragma once
#include <cstdint>

namespace X11 {

struct TDisplay;

// A 32-bit ARGB visual when the server has one (frames show their translucency), else a
// TrueColor one of depth 15, 16, 24 or 32, the default visual first (frames show whole, cut out by
// their shape); with its colormap and pixel format. Raises EDisplayError naming the default visual
// when the screen has none of these.
void ChooseVisual(TDisplay& D);

// The pixel value of a 0x00BBGGRR colour on the display's visual, fully opaque.
unsigned long OpaquePixel(const TDisplay& D, uint32_t Color);

} // namespace X11
