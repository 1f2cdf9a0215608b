#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "drawing.h"

namespace {

// The background every draw lands on: a colour and a recognisable, non-opaque alpha, so that both
// "untouched" and "drawn" (alpha 255) show.
constexpr TBgra Back{40, 80, 200, 77};

class PictureDraw : public ::testing::Test {
protected:
  void SetUp() override {
    Bitmap.SetSize(6, 5);
    Fill(Bitmap, Back);
  }
  // Every pixel of the bitmap: Expected(x, y) inside Rect, the background elsewhere.
  void ExpectOnly(const TRect& Rect, const std::function<TBgra(int, int)>& Expected) {
    for (int Y = 0; Y < Bitmap.Height(); ++Y)
      for (int X = 0; X < Bitmap.Width(); ++X) {
        const bool Inside = X >= Rect.Left && X < Rect.Right && Y >= Rect.Top && Y < Rect.Bottom;
        EXPECT_EQ(At(Bitmap, X, Y), Inside ? Expected(X, Y) : Back) << "at " << X << "," << Y;
      }
  }
  TseBitmap Bitmap;
};

// Colour (R 16, G 128, B 240) at alphas 0, 128 and 255 over (R 200, G 80, B 40):
//   a = 0:   nothing drawn, alpha stays 77
//   a = 128: R (16*128 + 200*127)/255 = 27448/255 = 107.64 -> 108
//            G (128*128 + 80*127)/255 = 26544/255 = 104.09 -> 104
//            B (240*128 + 40*127)/255 = 35800/255 = 140.39 -> 140
//   a = 255: the colour itself
TEST_F(PictureDraw, BlendsStraightAlphaOverTheBackground) {
  TPngImage P;
  const uint8_t Alphas[] = {0, 128, 255};
  MakeRgba(
      P, 3, 1, [](int, int) { return 0x00F08010u; }, [&](int X, int) { return Alphas[X]; });
  P.Draw(Bitmap.Canvas(), {1, 2, 4, 3});
  EXPECT_EQ(At(Bitmap, 1, 2), Back);
  EXPECT_EQ(At(Bitmap, 2, 2), (TBgra{140, 104, 108, 255}));
  EXPECT_EQ(At(Bitmap, 3, 2), (TBgra{240, 128, 16, 255}));
  EXPECT_EQ(At(Bitmap, 0, 2), Back);
  EXPECT_EQ(At(Bitmap, 4, 2), Back);
}

struct TTransparencyCase {
  const char* Name;
  std::function<void(TPngImage&)> Make; // a picture of one row
  std::vector<TBgra> Expected;          // what each of its pixels leaves on the background
};
std::ostream& operator<<(std::ostream& S, const TTransparencyCase& C) {
  return S << C.Name;
}

class PictureTransparency : public PictureDraw, public ::testing::WithParamInterface<TTransparencyCase> {};

// Palette alphas and the tRNS colour are honoured just like an alpha channel. Entries of alpha 51
// (a fifth) give exact values: red (255, 0, 0) over (200, 80, 40) is (211, 64, 32).
TEST_P(PictureTransparency, IsHonouredWhenDrawing) {
  TPngImage P;
  GetParam().Make(P);
  P.Draw(Bitmap.Canvas(), {0, 1, P.Width(), 2});
  const auto& Expected = GetParam().Expected;
  ExpectOnly({0, 1, P.Width(), 2}, [&](int X, int) { return Expected[size_t(X)]; });
}

INSTANTIATE_TEST_SUITE_P(
    Drawing, PictureTransparency,
    ::testing::Values(TTransparencyCase{"PaletteAlphas",
                                        [](TPngImage& P) {
                                          MakeRow(P, COLOR_PALETTE, {0, 1, 2});
                                          SetPalette(P, {0x0000FF, 0x00FF00, 0xFF0000}, {51, 0, 255});
                                        },
                                        {{32, 64, 211, 255}, Back, Opaque(0xFF0000)}},
                      TTransparencyCase{"GreyKey",
                                        [](TPngImage& P) {
                                          MakeRow(P, COLOR_GRAYSCALE, {9, 200, 9});
                                          P.SetTransparentColor(0x090909);
                                        },
                                        {Back, Opaque(0xC8C8C8), Back}},
                      TTransparencyCase{"RgbKey",
                                        [](TPngImage& P) {
                                          MakeRow(P, COLOR_RGB, {0x0000FF, 0x0001FF, 0x0000FF});
                                          P.SetTransparentColor(0x0000FF);
                                        },
                                        {Back, Opaque(0x0001FF), Back}},
                      TTransparencyCase{"GreyAlpha",
                                        [](TPngImage& P) {
                                          P.CreateBlank(COLOR_GRAYSCALEALPHA, 8, 2, 1);
                                          P.SetPixel(0, 0, 0xFFFFFF);
                                          P.SetPixel(1, 0, 0xFFFFFF);
                                          P.AlphaScanline(0)[0] =
                                              51; // white over (200, 80, 40): (211, 115, 83)
                                          P.AlphaScanline(0)[1] = 0;
                                        },
                                        {{83, 115, 211, 255}, Back}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TStretchCase {
  const char* Name;
  int PictureWidth, PictureHeight;
  TRect Rect;
  std::vector<int> Columns, Rows; // the source column of each rectangle column, row of each row
};
std::ostream& operator<<(std::ostream& S, const TStretchCase& C) {
  return S << C.Name;
}

class PictureStretch : public PictureDraw, public ::testing::WithParamInterface<TStretchCase> {};

uint32_t Tagged(int X, int Y) {
  return static_cast<uint32_t>(0x070000 + (Y * 10 + 1) * 0x100 + X * 10 + 1);
}

// Destination pixel d of a span of n shows source pixel floor((d + 0.5) * m / n).
TEST_P(PictureStretch, SamplesTheNearestPixelByCentres) {
  const TStretchCase& C = GetParam();
  TPngImage P;
  MakeRgba(P, C.PictureWidth, C.PictureHeight, Tagged, [](int, int) { return uint8_t{255}; });
  P.Draw(Bitmap.Canvas(), C.Rect);
  ExpectOnly(C.Rect, [&](int X, int Y) {
    return Opaque(Tagged(C.Columns[size_t(X - C.Rect.Left)], C.Rows[size_t(Y - C.Rect.Top)]));
  });
}

INSTANTIATE_TEST_SUITE_P(Drawing, PictureStretch,
                         ::testing::Values(TStretchCase{"SameSize", 3, 2, {1, 1, 4, 3}, {0, 1, 2}, {0, 1}},
                                           TStretchCase{
                                               "Wider", 3, 2, {1, 0, 6, 4}, {0, 0, 1, 2, 2}, {0, 0, 1, 1}},
                                           TStretchCase{"Narrower", 4, 4, {2, 1, 4, 3}, {1, 3}, {1, 3}},
                                           TStretchCase{"ToOnePixel", 3, 3, {0, 0, 1, 1}, {1}, {1}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TClipCase {
  const char* Name;
  int X, Y;
};
std::ostream& operator<<(std::ostream& S, const TClipCase& C) {
  return S << C.Name;
}

class PictureClip : public PictureDraw, public ::testing::WithParamInterface<TClipCase> {};

// Only what lies inside the bitmap is drawn, each pixel where it belongs; nothing lands outside
// (under the sanitizers, a write past the DIB would also fail the run).
TEST_P(PictureClip, DrawsOnlyWhatFallsOnTheBitmap) {
  const TClipCase& C = GetParam();
  TPngImage P;
  MakeRgba(P, 4, 3, Tagged, [](int, int) { return uint8_t{255}; });
  const TRect Rect{C.X, C.Y, C.X + 4, C.Y + 3};
  P.Draw(Bitmap.Canvas(), Rect);
  ExpectOnly(Rect, [&](int X, int Y) { return Opaque(Tagged(X - C.X, Y - C.Y)); });
}

INSTANTIATE_TEST_SUITE_P(Drawing, PictureClip,
                         ::testing::Values(TClipCase{"Inside", 1, 1}, TClipCase{"TopLeft", -2, -1},
                                           TClipCase{"BottomRight", 4, 3}, TClipCase{"PastTheLeft", -4, 0},
                                           TClipCase{"PastTheBottom", 0, 5},
                                           TClipCase{"FarAway", INT_MAX - 4, -1000},
                                           TClipCase{"FarBefore", INT_MIN, INT_MIN}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A rectangle wider than an int can count: the sampling works in 64 bits. Bitmap pixel 0 lies
// 10^9 into a span of 2*10^9, so a 2x2 picture shows its pixel (1, 1) there; pixel -1 would show (0, 0).
TEST_F(PictureDraw, HugeRectangleStillSamplesExactly) {
  TPngImage P;
  MakeRgba(P, 2, 2, Tagged, [](int, int) { return uint8_t{255}; });
  const TRect Huge{-1000000000, -1000000000, 1000000000, 1000000000};
  P.Draw(Bitmap.Canvas(), Huge);
  ExpectOnly(Huge, [](int, int) { return Opaque(Tagged(1, 1)); });
}

TEST_F(PictureDraw, EmptyPictureOrRectangleDrawsNothing) {
  TPngImage Empty;
  Empty.Draw(Bitmap.Canvas(), {0, 0, 6, 5});
  TCanvas NoBitmap;
  EXPECT_NO_THROW(Empty.Draw(&NoBitmap, {0, 0, 6, 5}));
  TPngImage P;
  MakeRgba(P, 2, 2, Tagged, [](int, int) { return uint8_t{255}; });
  for (const TRect& R : {TRect{1, 1, 1, 3}, TRect{1, 1, 3, 1}, TRect{3, 3, 1, 1}})
    P.Draw(Bitmap.Canvas(), R);
  ExpectOnly({}, nullptr);
}

TEST_F(PictureDraw, SixteenBitSamplesDrawTheirHighByte) {
  TPngImage P;
  P.CreateBlank(COLOR_RGBALPHA, 16, 1, 1);
  uint8_t* S = P.Scanline(0);
  const uint8_t Samples[6] = {0x12, 0xFF, 0x34, 0x00, 0x56, 0x80};
  std::copy(Samples, Samples + 6, S);
  P.Draw(Bitmap.Canvas(), {5, 4, 6, 5});
  EXPECT_EQ(At(Bitmap, 5, 4), (TBgra{0x56, 0x34, 0x12, 255}));
}

} // namespace
