// How a visual lays its pixels out in the server's images, and frames converted to it. Pure, so
// that it can be tested by table.
#pragma once
#include <cstddef>
#include <cstdint>

namespace X11 {

struct TPixelFormat {
  uint32_t RedMask = 0xFF0000, GreenMask = 0xFF00, BlueMask = 0xFF;
  uint32_t AlphaMask = 0; // only on a visual that shows translucency
  int BitsPerPixel = 32;  // 8, 16, 24 or 32
  int ScanlinePad = 32;   // each row is padded to a multiple of this many bits
  bool MsbFirst = false;  // the server's image byte order

  // Bytes from one row of an image of Width pixels to the next.
  size_t Stride(int Width) const;
  // Whether a frame's pixels, as this machine stores them, are already in this format.
  bool SameAsFrame() const;
};

// The visual's pixel value for a frame pixel (premultiplied 0xAARRGGBB; alpha dropped unless the
// format has an alpha mask): each channel keeps its top bits, as the server's own conversions do,
// so that a picture looks the same on a shallow screen whichever visual its window has.
uint32_t PixelValue(const TPixelFormat& Format, uint32_t Argb);

// Writes Height rows of Width frame pixels (packed top-down rows) to Dst as rows of
// Format.Stride(Width) bytes; the padding at the end of a row is left as it is.
void ConvertPixels(const TPixelFormat& Format, const uint32_t* Src, int Width, int Height, uint8_t* Dst);

} // namespace X11
