#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "drawing.h"
#include "se_pngimagelist.h"

namespace {

struct TDisabledCase {
  const char* Name;
  std::function<void(TsePngImage&)> Make; // a picture of one row
  std::vector<uint8_t> Alphas;            // each pixel's alpha in the disabled look
};
std::ostream& operator<<(std::ostream& S, const TDisabledCase& C) {
  return S << C.Name;
}

class DisabledLook : public ::testing::TestWithParam<TDisabledCase> {};

// The disabled look at level 127: alpha channels scaled by 128/256 with ties to even; grey and
// palette pictures rebuilt as RGB with alpha 127; the single tRNS colour fully transparent.
// Colours never change.
TEST_P(DisabledLook, ScalesOrRebuildsTheAlpha) {
  TsePngImage P;
  GetParam().Make(P);
  std::vector<uint32_t> Colors;
  for (int X = 0; X < P.Width(); ++X)
    Colors.push_back(P.GetPixel(X, 0));
  const int WasColorType = P.Header().ColorType;
  MakeDisabledImage(&P, 127);
  const bool HadAlpha = WasColorType == COLOR_GRAYSCALEALPHA || WasColorType == COLOR_RGBALPHA;
  EXPECT_EQ(P.Header().ColorType, HadAlpha ? WasColorType : COLOR_RGBALPHA);
  std::vector<uint8_t> Alphas;
  for (int X = 0; X < P.Width(); ++X) {
    Alphas.push_back(P.GetAlpha(X, 0));
    EXPECT_EQ(P.GetPixel(X, 0), Colors[size_t(X)]) << "pixel " << X;
  }
  EXPECT_EQ(Alphas, GetParam().Alphas);
}

void RgbaRow(TsePngImage& P, std::vector<uint8_t> Alphas) {
  MakeRgba(
      P, static_cast<int>(Alphas.size()), 1, [](int X, int) { return static_cast<uint32_t>(0x203040 + X); },
      [&](int X, int) { return Alphas[size_t(X)]; });
}

INSTANTIATE_TEST_SUITE_P(
    Drawing, DisabledLook,
    ::testing::Values(TDisabledCase{"RgbAlpha",
                                    [](auto& P) {
                                      RgbaRow(P, {255, 254, 128, 3, 2, 1, 0});
                                    },
                                    {128, 127, 64, 2, 1, 0, 0}},
                      TDisabledCase{"GreyAlpha",
                                    [](auto& P) {
                                      P.CreateBlank(COLOR_GRAYSCALEALPHA, 8, 3, 1);
                                      P.Scanline(0)[0] = 70;
                                      P.AlphaScanline(0)[0] = 255;
                                      P.AlphaScanline(0)[1] = 5; // 2.5 -> 2
                                      P.AlphaScanline(0)[2] = 7; // 3.5 -> 4
                                    },
                                    {128, 2, 4}},
                      TDisabledCase{"Rgb",
                                    [](auto& P) {
                                      MakeRow(P, COLOR_RGB, {0x0000FF, 0x00FF00});
                                    },
                                    {128, 128}},
                      TDisabledCase{"RgbKey",
                                    [](auto& P) {
                                      MakeRow(P, COLOR_RGB, {0x0000FF, 0x00FF00, 0x0000FF});
                                      P.SetTransparentColor(0x0000FF);
                                    },
                                    {0, 128, 0}},
                      TDisabledCase{"Grey",
                                    [](auto& P) {
                                      MakeRow(P, COLOR_GRAYSCALE, {0, 90, 255});
                                    },
                                    {127, 127, 127}},
                      TDisabledCase{"GreyKey",
                                    [](auto& P) {
                                      MakeRow(P, COLOR_GRAYSCALE, {10, 200, 10, 90});
                                      P.SetTransparentColor(0x0A0A0A);
                                    },
                                    {0, 127, 0, 127}},
                      TDisabledCase{"Palette",
                                    [](auto& P) {
                                      MakeRow(P, COLOR_PALETTE, {0, 1, 2});
                                      SetPalette(P, {0xFFFFFF, 0x00FF00, 0x123456}, {255, 255, 255});
                                    },
                                    {127, 127, 127}},
                      TDisabledCase{"PaletteKey",
                                    [](auto& P) {
                                      MakeRow(P, COLOR_PALETTE, {0, 1, 2, 0});
                                      SetPalette(P, {0x0000FF, 0x00FF00, 0xFF0000}, {0, 255, 255});
                                    },
                                    {0, 127, 127, 0}},
                      // Graded tRNS alphas are no single transparent colour: the rebuilt picture is 127 all
                      // over, even where the entry was clear.
                      TDisabledCase{
                          "PaletteGraded",
                          [](auto& P) {
                            MakeRow(P, COLOR_PALETTE, {0, 1, 2, 3});
                            SetPalette(P, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}, {0, 60, 200, 255});
                          },
                          {127, 127, 127, 127}},
                      // Two clear entries of different colours: no single transparent colour either.
                      TDisabledCase{"PaletteTwoClearColours",
                                    [](auto& P) {
                                      MakeRow(P, COLOR_PALETTE, {0, 1, 2});
                                      SetPalette(P, {0x0000FF, 0x00FF00, 0xFF0000}, {0, 0, 255});
                                    },
                                    {127, 127, 127}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TLevelCase {
  uint8_t Level, Alpha, Expected;
};
std::ostream& operator<<(std::ostream& S, const TLevelCase& C) {
  return S << "level " << int(C.Level) << ", alpha " << int(C.Alpha);
}

class DisabledLevel : public ::testing::TestWithParam<TLevelCase> {};

// a / 256 * (Level + 1), rounded to nearest with ties to even: 10/256*64 = 2.5 gives 2, where
// rounding half up would give 3.
TEST_P(DisabledLevel, ScalesByLevelPlusOne) {
  TsePngImage P;
  RgbaRow(P, {GetParam().Alpha});
  MakeDisabledImage(&P, GetParam().Level);
  EXPECT_EQ(P.GetAlpha(0, 0), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Drawing, DisabledLevel,
                         ::testing::Values(TLevelCase{255, 255, 255}, TLevelCase{255, 1, 1},
                                           TLevelCase{0, 255, 1}, TLevelCase{0, 128, 0},
                                           TLevelCase{0, 129, 1}, TLevelCase{63, 10, 2}, TLevelCase{63, 6, 2},
                                           TLevelCase{191, 200, 150}));

// Rebuilt pictures take the level itself, not level + 1.
TEST(DisabledLevelOfRebuiltPictures, IsTheLevelItself) {
  for (uint8_t Level : {uint8_t{0}, uint8_t{200}, uint8_t{255}}) {
    TsePngImage P;
    MakeRow(P, COLOR_GRAYSCALE, {50});
    MakeDisabledImage(&P, Level);
    EXPECT_EQ(P.GetAlpha(0, 0), Level);
  }
}

TEST(DisabledLookOfNothing, RaisesTheMissingHeaderError) {
  TsePngImage Empty;
  try {
    MakeDisabledImage(&Empty, 127);
    FAIL() << "no error";
  } catch (const EPngMissingHeader& E) {
    EXPECT_EQ(E.Code(), TPngError::MissingHeader);
  }
}

// ---- the storage ----

// The background of the storage's draws: black, with an alpha that shows whether it was drawn over.
constexpr TBgra Black{0, 0, 0, 77};

class StorageDraw : public ::testing::Test {
protected:
  void SetUp() override {
    Bitmap.SetSize(8, 6);
    Fill(Bitmap, Black);
  }
  TsePngImage* Add() { return static_cast<TsePngStorageImageItem*>(Storage.PngImages()->Add())->PngImage(); }
  TsePngImageStorage Storage{nullptr};
  TseBitmap Bitmap;
};

TEST_F(StorageDraw, EnabledDrawsThePictureAtXY) {
  Add();
  MakeRgba(
      *Add(), 2, 3, [](int X, int Y) { return static_cast<uint32_t>(0x405060 + X + Y * 16); },
      [](int X, int) { return uint8_t(X == 0 ? 255 : 0); });
  Storage.Draw(1, Bitmap.Canvas(), 5, 2, true);
  for (int Y = 0; Y < 6; ++Y)
    for (int X = 0; X < 8; ++X) {
      const bool Drawn = X == 5 && Y >= 2 && Y < 5;
      EXPECT_EQ(At(Bitmap, X, Y), Drawn ? Opaque(0x405060u + (Y - 2) * 16u) : Black) << X << "," << Y;
    }
}

struct TDisabledDrawCase {
  const char* Name;
  std::function<void(TsePngImage&)> Make; // white pixels, some of them the transparent colour
  std::vector<TBgra> Expected;            // the row drawn over black
};
std::ostream& operator<<(std::ostream& S, const TDisabledDrawCase& C) {
  return S << C.Name;
}

class StorageDisabledDraw : public StorageDraw, public ::testing::WithParamInterface<TDisabledDrawCase> {};

// White over black shows the disabled alpha as the drawn level: 128 where an alpha channel was
// scaled, 127 where the picture was rebuilt, the background (alpha 77 kept) under the tRNS colour.
TEST_P(StorageDisabledDraw, DrawsTheDisabledLook) {
  GetParam().Make(*Add());
  Storage.Draw(0, Bitmap.Canvas(), 1, 4, false);
  const auto& Expected = GetParam().Expected;
  for (size_t X = 0; X < Expected.size(); ++X)
    EXPECT_EQ(At(Bitmap, int(X) + 1, 4), Expected[X]) << "pixel " << X;
  EXPECT_EQ(At(Bitmap, 0, 4), Black);
  EXPECT_EQ(At(Bitmap, int(Expected.size()) + 1, 4), Black);
  EXPECT_EQ(At(Bitmap, 1, 3), Black);
}

constexpr TBgra Grey127{127, 127, 127, 255};
constexpr TBgra Grey128{128, 128, 128, 255};

INSTANTIATE_TEST_SUITE_P(
    Drawing, StorageDisabledDraw,
    ::testing::Values(TDisabledDrawCase{"RgbAlpha",
                                        [](auto& P) {
                                          MakeRgba(
                                              P, 3, 1, [](int, int) { return 0xFFFFFFu; },
                                              [](int X, int) {
                                                return uint8_t(X == 0 ? 255 : X == 1 ? 254 : 0);
                                              });
                                        },
                                        {Grey128, Grey127, Black}},
                      TDisabledDrawCase{"Palette",
                                        [](auto& P) {
                                          MakeRow(P, COLOR_PALETTE, {0, 1});
                                          SetPalette(P, {0xFFFFFF, 0x0000FF}, {255, 0});
                                        },
                                        {Grey127, Black}},
                      TDisabledDrawCase{"GreyKey",
                                        [](auto& P) {
                                          MakeRow(P, COLOR_GRAYSCALE, {255, 0});
                                          P.SetTransparentColor(0);
                                        },
                                        {Grey127, Black}},
                      TDisabledDrawCase{"RgbKey",
                                        [](auto& P) {
                                          MakeRow(P, COLOR_RGB, {0xFFFFFF, 0x00FF00});
                                          P.SetTransparentColor(0x00FF00);
                                        },
                                        {Grey128, Black}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Drawing works on a copy: the stored picture keeps every byte, whatever the look drawn.
TEST_F(StorageDraw, LeavesTheStoredPictureUnchanged) {
  const std::function<void(TsePngImage&)> Makers[] = {
      [](auto& P) {
        MakeRgba(
            P, 3, 2, [](int X, int) { return 0x10203u * X; }, [](int X, int) { return uint8_t(X * 100); });
      },
      [](auto& P) {
        MakeRow(P, COLOR_PALETTE, {0, 1});
        SetPalette(P, {0xFFFFFF, 0x0000FF}, {255, 0});
      },
      [](auto& P) {
        MakeRow(P, COLOR_GRAYSCALE, {255, 0});
        P.SetTransparentColor(0);
      },
      [](auto& P) {
        MakeRow(P, COLOR_RGB, {0x123456, 0x654321});
      },
  };
  for (const auto& Make : Makers) {
    TsePngImage* Stored = Add();
    Make(*Stored);
    const int Index = Storage.PngImages()->Count() - 1;
    const std::vector<uint8_t> Before = SavedBytes(*Stored);
    Storage.Draw(Index, Bitmap.Canvas(), 0, 0, true);
    EXPECT_EQ(SavedBytes(*Stored), Before) << "enabled, picture " << Index;
    Storage.Draw(Index, Bitmap.Canvas(), 0, 0, false);
    EXPECT_EQ(SavedBytes(*Stored), Before) << "disabled, picture " << Index;
  }
}

TEST_F(StorageDraw, IndexOutsideTheCollectionRaisesTheListIndexError) {
  MakeRgba(
      *Add(), 1, 1, [](int, int) { return 0xFFFFFFu; }, [](int, int) { return uint8_t{255}; });
  for (int Index : {1, -1}) {
    for (bool Enabled : {true, false}) {
      try {
        Storage.Draw(Index, Bitmap.Canvas(), 0, 0, Enabled);
        ADD_FAILURE() << "no error for " << Index;
      } catch (const EListError& E) {
        EXPECT_EQ(E.Message(), "List index out of bounds (" + std::to_string(Index) + ")");
      }
    }
  }
  EXPECT_EQ(At(Bitmap, 0, 0), Black);
}

// The disabled look of an empty picture fails in MakeDisabledImage; the temporary copy is freed
// on the way out (the sanitizer build checks for the leak).
TEST_F(StorageDraw, EmptyPictureDrawsNothingEnabledAndRaisesDisabled) {
  Add();
  Storage.Draw(0, Bitmap.Canvas(), 0, 0, true);
  try {
    Storage.Draw(0, Bitmap.Canvas(), 0, 0, false);
    FAIL() << "no error";
  } catch (const EPngMissingHeader& E) {
    EXPECT_EQ(E.Code(), TPngError::MissingHeader);
  }
  EXPECT_EQ(At(Bitmap, 0, 0), Black);
}

TEST_F(StorageDraw, CanvasWithoutABitmapRaisesItsErrorInBothLooks) {
  MakeRgba(
      *Add(), 1, 1, [](int, int) { return 0xFFFFFFu; }, [](int, int) { return uint8_t{255}; });
  TCanvas NoBitmap;
  EXPECT_THROW(Storage.Draw(0, &NoBitmap, 0, 0, true), EInvalidGraphicOperation);
  EXPECT_THROW(Storage.Draw(0, &NoBitmap, 0, 0, false), EInvalidGraphicOperation);
}

} // namespace
