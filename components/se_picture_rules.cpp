#include "se_picture_rules.h"

#include <algorithm>

#include "sysutils.h"

namespace {

// The alpha the splash shows: the alpha channel where there is one, else what tRNS gives.
bool HasVisiblePixel(const TPngImage& Picture) {
  const int W = Picture.Width();
  const int H = Picture.Height();
  if (Picture.AlphaScanline(0)) {
    for (int Y = 0; Y < H; ++Y) {
      const uint8_t* Alpha = Picture.AlphaScanline(Y);
      if (std::any_of(Alpha, Alpha + W, [](uint8_t A) { return A != 0; }))
        return true;
    }
    return false;
  }
  if (Picture.TransparencyMode() == ptmNone)
    return true;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      if (Picture.GetAlpha(X, Y) != 0)
        return true;
  return false;
}

} // namespace

void CheckShowableSize(int W, int H) {
  if (W > MaxWindowSide || H > MaxWindowSide)
    throw Exception(Format("the picture is %dx%d pixels, too large for a window: its sides may be at most %d "
                           "pixels",
                           W, H, MaxWindowSide));
}

void CheckShowablePicture(const TPngImage& Picture) {
  if (Picture.Empty())
    throw Exception("the picture is empty");
  const int W = Picture.Width();
  const int H = Picture.Height();
  CheckShowableSize(W, H);
  if (!HasVisiblePixel(Picture))
    throw Exception(
        Format("the picture (%dx%d pixels) has no visible pixel: it is transparent everywhere", W, H));
}
