#include "pixelformat.h"

#include <array>
#include <bit>

namespace X11 {
namespace {

// An 8-bit channel value in the mask's bits: its top bits for a narrower mask, repeated for a
// wider one (so that 255 stays the mask's full value).
uint32_t Channel(uint32_t V, uint32_t Mask) {
  if (!Mask)
    return 0;
  const int Bits = std::popcount(Mask);
  uint64_t Wide = 0;
  int Have = 0;
  for (; Have < Bits; Have += 8)
    Wide = Wide << 8 | V;
  return static_cast<uint32_t>(Wide >> (Have - Bits)) << std::countr_zero(Mask);
}

struct TTables {
  std::array<uint32_t, 256> Alpha, Red, Green, Blue;
  explicit TTables(const TPixelFormat& F) {
    for (uint32_t V = 0; V < 256; ++V) {
      Alpha[V] = Channel(V, F.AlphaMask);
      Red[V] = Channel(V, F.RedMask);
      Green[V] = Channel(V, F.GreenMask);
      Blue[V] = Channel(V, F.BlueMask);
    }
  }
};

} // namespace

size_t TPixelFormat::Stride(int Width) const {
  const size_t Pad = static_cast<size_t>(ScanlinePad);
  const size_t Bits = static_cast<size_t>(Width) * static_cast<size_t>(BitsPerPixel);
  return (Bits + Pad - 1) / Pad * Pad / 8;
}

bool TPixelFormat::SameAsFrame() const {
  // Without an alpha mask the top byte is no part of the pixel, whatever it holds.
  return BitsPerPixel == 32 && RedMask == 0xFF0000 && GreenMask == 0xFF00 && BlueMask == 0xFF &&
         (AlphaMask == 0 || AlphaMask == 0xFF000000) && MsbFirst == (std::endian::native == std::endian::big);
}

uint32_t PixelValue(const TPixelFormat& Format, uint32_t Argb) {
  return Channel(Argb >> 24, Format.AlphaMask) | Channel((Argb >> 16) & 0xFF, Format.RedMask) |
         Channel((Argb >> 8) & 0xFF, Format.GreenMask) | Channel(Argb & 0xFF, Format.BlueMask);
}

void ConvertPixels(const TPixelFormat& Format, const uint32_t* Src, int Width, int Height, uint8_t* Dst) {
  const TTables T(Format);
  const int Bytes = Format.BitsPerPixel / 8;
  // Where each byte of a pixel value goes, in the server's order.
  int Shifts[4];
  for (int I = 0; I < Bytes; ++I)
    Shifts[I] = 8 * (Format.MsbFirst ? Bytes - 1 - I : I);
  const size_t Stride = Format.Stride(Width);
  for (int Y = 0; Y < Height; ++Y) {
    const uint32_t* S = Src + static_cast<size_t>(Y) * static_cast<size_t>(Width);
    uint8_t* D = Dst + static_cast<size_t>(Y) * Stride;
    for (int X = 0; X < Width; ++X, D += Bytes) {
      const uint32_t P = T.Alpha[S[X] >> 24] | T.Red[(S[X] >> 16) & 0xFF] | T.Green[(S[X] >> 8) & 0xFF] |
                         T.Blue[S[X] & 0xFF];
      for (int I = 0; I < Bytes; ++I)
        D[I] = static_cast<uint8_t>(P >> Shifts[I]);
    }
  }
}

} // namespace X11
