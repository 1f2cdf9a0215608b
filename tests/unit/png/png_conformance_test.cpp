// Every colour type, bit depth and interlace method, written by libpng and read by both: our
// pixels must equal libpng's 8-bit RGBA expansion exactly, alpha included.
#include <gtest/gtest.h>

#include "libpng_oracle.h"
#include "png_test_util.h"

namespace {

enum TTrns { NoTrns, WithTrns };

struct TFormat {
  int ColorType, BitDepth, Interlace;
  TTrns Trns;
  int PaletteEntries; // colour type 3 only
};

std::string Name(const testing::TestParamInfo<TFormat>& Info) {
  const TFormat& F = Info.param;
  std::string S = "ct" + std::to_string(F.ColorType) + "_bd" + std::to_string(F.BitDepth) +
                  (F.Interlace ? "_adam7" : "_plain") + (F.Trns == WithTrns ? "_trns" : "");
  if (F.ColorType == 3)
    S += "_pal" + std::to_string(F.PaletteEntries);
  return S;
}

std::vector<TFormat> AllFormats() {
  const std::pair<int, std::vector<int>> Depths[] = {
      {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  std::vector<TFormat> Out;
  for (const auto& [Type, List] : Depths)
    for (int Depth : List)
      for (int Interlace : {0, 1})
        for (TTrns Trns : {NoTrns, WithTrns}) {
          if (Trns == WithTrns && (Type == 4 || Type == 6))
            continue;
          if (Type == 3)
            for (int Entries : {1, 1 << Depth})
              Out.push_back({Type, Depth, Interlace, Trns, Entries});
          else
            Out.push_back({Type, Depth, Interlace, Trns, 0});
        }
  return Out;
}

// A picture of random samples; with a tRNS key, about a quarter of the pixels take the key so
// both the transparent and the opaque path are exercised.
TRawPng MakeRaw(const TFormat& F, int Width, int Height, uint32_t Seed) {
  TRng Rng(Seed);
  TRawPng R;
  R.Width = Width;
  R.Height = Height;
  R.BitDepth = F.BitDepth;
  R.ColorType = F.ColorType;
  R.Interlace = F.Interlace;
  const int Channels = F.ColorType == 2 ? 3 : F.ColorType == 4 ? 2 : F.ColorType == 6 ? 4 : 1;
  const int Samples = Width * Channels;
  const unsigned Max = (1u << F.BitDepth) - 1;
  if (F.ColorType == 3) {
    for (int I = 0; I < F.PaletteEntries * 3; ++I)
      R.Palette.push_back(uint8_t(Rng.Next()));
    if (F.Trns == WithTrns)
      for (int I = 0; I < F.PaletteEntries; ++I)
        R.PaletteAlpha.push_back(I % 3 == 0 ? 0 : uint8_t(Rng.Next()));
  }
  if (F.Trns == WithTrns && F.ColorType != 3) {
    R.HasKey = true;
    for (auto& K : R.Key)
      K = uint16_t(Rng.Next() & Max);
    if (F.ColorType == 0)
      R.Key[1] = R.Key[2] = R.Key[0];
  }
  for (int Y = 0; Y < Height; ++Y) {
    std::vector<unsigned> S(static_cast<size_t>(Samples));
    for (int I = 0; I < Samples; ++I) {
      unsigned V = Rng.Next();
      S[size_t(I)] = F.ColorType == 3 ? V % unsigned(F.PaletteEntries) : V & Max;
    }
    if (R.HasKey)
      for (int X = 0; X < Width; ++X)
        if (Rng.Next() % 4 == 0)
          for (int C = 0; C < Channels; ++C)
            S[size_t(X * Channels + C)] = R.Key[C];
    std::vector<uint8_t> Row((size_t(Samples) * F.BitDepth + 7) / 8, 0);
    for (int I = 0; I < Samples; ++I) {
      unsigned V = S[size_t(I)];
      if (F.BitDepth == 16) {
        Row[size_t(2 * I)] = uint8_t(V >> 8);
        Row[size_t(2 * I + 1)] = uint8_t(V);
      } else {
        size_t Bit = size_t(I) * F.BitDepth;
        Row[Bit / 8] = uint8_t(Row[Bit / 8] | V << (8 - F.BitDepth - Bit % 8));
      }
    }
    R.Rows.push_back(std::move(Row));
  }
  return R;
}

class Conformance : public testing::TestWithParam<TFormat> {};

TEST_P(Conformance, DecodeEqualsLibpng) {
  const TFormat& F = GetParam();
  std::vector<std::pair<int, int>> Sizes;
  // Widths 1..17 give every partial last byte and every Adam7 pass shape (some passes empty).
  for (int W = 1; W <= 17; ++W)
    for (int H : {1, 2, 3, 5, 8, 9, 17})
      Sizes.push_back({W, H});
  // 257x129: the room the rows are inflated into spans many pages, which are given back.
  for (auto Size : {std::pair{33, 31}, {64, 64}, {127, 45}, {300, 7}, {1, 100}, {257, 129}})
    Sizes.push_back(Size);
  uint32_t Seed = 1;
  for (auto [W, H] : Sizes) {
    SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
    std::vector<uint8_t> File = LibpngWrite(MakeRaw(F, W, H, Seed++));
    TRgbaImage Want = LibpngReadRgba(File);
    TPngImage Png;
    LoadBytes(Png, File);
    ASSERT_EQ(Png.Width(), W);
    ASSERT_EQ(Png.Height(), H);
    EXPECT_EQ(Png.Header().ColorType, F.ColorType);
    EXPECT_EQ(Png.Header().BitDepth, F.BitDepth);
    EXPECT_EQ(Png.Header().InterlaceMethod, F.Interlace);
    std::string Diff = FirstDifference(OurRgba(Png), Want.Pixels, W);
    ASSERT_EQ(Diff, "");
  }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, Conformance, testing::ValuesIn(AllFormats()), Name);

} // namespace
