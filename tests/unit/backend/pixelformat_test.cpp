// Frames converted to a visual's pixel layout: each channel to its mask, rows in the server's byte
// order and padding.
#include <gtest/gtest.h>

#include <vector>

#include "pixelformat.h"

namespace {

using X11::TPixelFormat;

TPixelFormat Format(uint32_t Red, uint32_t Green, uint32_t Blue, int Bits, bool Msb = false,
                    uint32_t Alpha = 0) {
  TPixelFormat F;
  F.RedMask = Red;
  F.GreenMask = Green;
  F.BlueMask = Blue;
  F.AlphaMask = Alpha;
  F.BitsPerPixel = Bits;
  F.MsbFirst = Msb;
  return F;
}

const TPixelFormat Rgb565 = Format(0xF800, 0x07E0, 0x001F, 16);
const TPixelFormat Rgb555 = Format(0x7C00, 0x03E0, 0x001F, 16);
const TPixelFormat Rgb888 = Format(0xFF0000, 0x00FF00, 0x0000FF, 32);

struct TCase {
  const char* What;
  TPixelFormat Format;
  uint32_t Argb;              // a frame pixel, premultiplied
  uint32_t Value;             // the visual's pixel value
  std::vector<uint8_t> Bytes; // as the server reads it
};

const TCase Cases[] = {
    {"565", Rgb565, 0xFF2060A0, 0x2314, {0x14, 0x23}},
    {"565 most significant byte first",
     Format(0xF800, 0x07E0, 0x001F, 16, true),
     0xFF2060A0,
     0x2314,
     {0x23, 0x14}},
    {"565 white", Rgb565, 0xFFFFFFFF, 0xFFFF, {0xFF, 0xFF}},
    {"565 just below one step of each channel", Rgb565, 0xFF070307, 0x0000, {0x00, 0x00}},
    {"565 exactly one step of each channel", Rgb565, 0xFF080408, 0x0821, {0x21, 0x08}},
    {"565 half-transparent: the premultiplied colour", Rgb565, 0x80103050, 0x118A, {0x8A, 0x11}},
    {"555", Rgb555, 0xFF2060A0, 0x1194, {0x94, 0x11}},
    {"555 white leaves the top bit clear", Rgb555, 0xFFFFFFFF, 0x7FFF, {0xFF, 0x7F}},
    {"555 green keeps 5 bits", Rgb555, 0xFF000700, 0x0000, {0x00, 0x00}},
    {"888 drops alpha", Rgb888, 0x80103050, 0x103050, {0x50, 0x30, 0x10, 0x00}},
    {"888 most significant byte first",
     Format(0xFF0000, 0xFF00, 0xFF, 32, true),
     0xFF2060A0,
     0x2060A0,
     {0x00, 0x20, 0x60, 0xA0}},
    {"888 in 3 bytes", Format(0xFF0000, 0xFF00, 0xFF, 24), 0xFF2060A0, 0x2060A0, {0xA0, 0x60, 0x20}},
    {"888 in 3 bytes, most significant first",
     Format(0xFF0000, 0xFF00, 0xFF, 24, true),
     0xFF2060A0,
     0x2060A0,
     {0x20, 0x60, 0xA0}},
    {"blue in the high byte",
     Format(0x0000FF, 0x00FF00, 0xFF0000, 32),
     0xFF2060A0,
     0xA06020,
     {0x20, 0x60, 0xA0, 0x00}},
    {"ARGB keeps alpha",
     Format(0xFF0000, 0xFF00, 0xFF, 32, true, 0xFF000000),
     0x80103050,
     0x80103050,
     {0x80, 0x10, 0x30, 0x50}},
    {"10-bit channels repeat their top bits",
     Format(0x3FF00000, 0xFFC00, 0x3FF, 32),
     0xFFFF8001,
     0x3FF80804,
     {0x04, 0x08, 0xF8, 0x3F}},
};

TEST(PixelFormat, EachChannelKeepsItsTopBitsInTheServersByteOrder) {
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(X11::PixelValue(C.Format, C.Argb), C.Value);
    // Three pixels a row, two rows: the rows start at the padded stride and the padding is left alone.
    const int Width = 3, Height = 2;
    const std::vector<uint32_t> Src(Width * Height, C.Argb);
    const size_t Stride = C.Format.Stride(Width);
    const size_t Size = C.Bytes.size();
    std::vector<uint8_t> Dst(Stride * Height, 0xEE);
    X11::ConvertPixels(C.Format, Src.data(), Width, Height, Dst.data());
    for (int Y = 0; Y < Height; ++Y) {
      for (int X = 0; X < Width; ++X)
        EXPECT_EQ(std::vector<uint8_t>(Dst.begin() + Y * Stride + X * Size,
                                       Dst.begin() + Y * Stride + (X + 1) * Size),
                  C.Bytes)
            << "pixel " << X << "," << Y;
      for (size_t I = Width * Size; I < Stride; ++I)
        EXPECT_EQ(Dst[Y * Stride + I], 0xEE) << "padding byte " << I << " of row " << Y;
    }
  }
}

TEST(PixelFormat, RowsArePaddedToTheScanlineUnit) {
  struct {
    int Bits, Pad, Width;
    size_t Stride;
  } Cases[] = {{16, 32, 3, 8}, {16, 32, 4, 8},  {16, 16, 3, 6},        {24, 32, 3, 12},
               {24, 8, 3, 9},  {32, 32, 3, 12}, {16, 32, 32767, 65536}};
  for (const auto& C : Cases) {
    TPixelFormat F = Format(0xF800, 0x07E0, 0x001F, C.Bits);
    F.ScanlinePad = C.Pad;
    EXPECT_EQ(F.Stride(C.Width), C.Stride) << C.Bits << " bits, pad " << C.Pad << ", width " << C.Width;
  }
}

TEST(PixelFormat, OnlyLittleEndian888In32BitsIsTheFramesOwnLayout) {
  struct {
    const char* What;
    TPixelFormat Format;
    bool Same;
  } Cases[] = {
      {"888 in 32 bits", Rgb888, true},
      {"ARGB", Format(0xFF0000, 0xFF00, 0xFF, 32, false, 0xFF000000), true},
      {"most significant byte first", Format(0xFF0000, 0xFF00, 0xFF, 32, true), false},
      {"888 in 3 bytes", Format(0xFF0000, 0xFF00, 0xFF, 24), false},
      {"blue in the high byte", Format(0xFF, 0xFF00, 0xFF0000, 32), false},
      {"565", Rgb565, false},
      {"4-bit alpha", Format(0xFF0000, 0xFF00, 0xFF, 32, false, 0x0F000000), false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(C.Format.SameAsFrame(), C.Same) << C.What;
}

} // namespace
