// Pixel access, transparency, CreateAlpha, Assign and the empty picture.
#include <gtest/gtest.h>

#include <functional>

#include "png_test_util.h"
#include "se_pngimage.h"

namespace {

// TPngImage is not copyable (it is a TObject): this declares and fills one in place.
#define BLANK(Name, ...)                                                                                     \
  TPngImage Name;                                                                                            \
  Name.CreateBlank(__VA_ARGS__)

struct TPixelCase {
  int ColorType, BitDepth;
  uint32_t Written, ReadBack;
  std::vector<uint8_t> Raw; // the row's first bytes after writing pixel 1 (pixel 0 stays black)
};

// Writing converts into the picture's own format; reading expands back to 8-bit RGB.
TEST(Pixels, WriteStoresInTheOwnFormatAndReadExpands) {
  const TPixelCase Cases[] = {
      // Grey takes the luma; low depths round to the nearest level and read back stretched.
      {0, 1, 0x808080, 0xFFFFFF, {0x40}},
      {0, 1, 0x7F7F7F, 0x000000, {0x00}},
      {0, 2, 0x555555, 0x555555, {0x10}},
      {0, 4, 0x0000FF, 0x444444, {0x04}},       // luma(red) = 76 -> level 4 -> 68
      {0, 8, 0x102030, 0x232323, {0x00, 0x23}}, // (48*299 + 32*587 + 16*114) / 1000
      {0, 16, 0xC0C0C0, 0xC0C0C0, {0x00, 0x00, 0xC0, 0xC0}},
      {2, 8, 0x332211, 0x332211, {0, 0, 0, 0x11, 0x22, 0x33}},
      {2, 16, 0x332211, 0x332211, {0, 0, 0, 0, 0, 0, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33}},
      {4, 8, 0xABABAB, 0xABABAB, {0x00, 0xAB}},
      {4, 16, 0x010101, 0x010101, {0, 0, 0x01, 0x01}},
      {6, 8, 0x0A0B0C, 0x0A0B0C, {0, 0, 0, 0x0C, 0x0B, 0x0A}},
      {6, 16, 0x0A0B0C, 0x0A0B0C, {0, 0, 0, 0, 0, 0, 0x0C, 0x0C, 0x0B, 0x0B, 0x0A, 0x0A}},
      // Palette pictures store the nearest entry of the grey ramp CreateBlank makes.
      {3, 1, 0x202020, 0x000000, {0x00}},
      {3, 2, 0x565656, 0x555555, {0x10}},
      {3, 8, 0x0405FF, 0x585858, {0x00, 0x58}}, // nearest grey is the mean, 88
  };
  for (const TPixelCase& C : Cases) {
    SCOPED_TRACE("colour type " + std::to_string(C.ColorType) + " depth " + std::to_string(C.BitDepth));
    BLANK(Png, C.ColorType, C.BitDepth, 5, 3);
    Png.SetPixel(1, 2, C.Written);
    EXPECT_EQ(Png.GetPixel(1, 2), C.ReadBack);
    EXPECT_EQ(Png.GetPixel(0, 2), 0u);
    EXPECT_EQ(Png.GetPixel(1, 1), 0u);
    std::vector<uint8_t> Row(Png.Scanline(2), Png.Scanline(2) + C.Raw.size());
    EXPECT_EQ(Row, C.Raw);
  }
}

// Packed rows: writing one pixel must leave its neighbours in the same byte alone.
TEST(Pixels, PackedPixelsDoNotDisturbTheirNeighbours) {
  for (int Depth : {1, 2, 4}) {
    SCOPED_TRACE(Depth);
    BLANK(Png, COLOR_GRAYSCALE, Depth, 9, 1);
    for (int X = 0; X < 9; ++X)
      Png.SetPixel(X, 0, 0xFFFFFF);
    Png.SetPixel(4, 0, 0);
    for (int X = 0; X < 9; ++X)
      EXPECT_EQ(Png.GetPixel(X, 0), X == 4 ? 0u : 0xFFFFFFu) << X;
  }
}

TEST(Pixels, PaletteGivesTheEntryColour) {
  BLANK(Png, COLOR_PALETTE, 4, 4, 1);
  Png.SetPaletteCount(3);
  Png.SetPaletteColor(2, 0x00123456);
  Png.Scanline(0)[0] = 0x20; // pixel 0 -> entry 2, pixel 1 -> entry 0
  Png.Scanline(0)[1] = 0xF0; // pixel 2 -> entry 15, past the count
  EXPECT_EQ(Png.GetPixel(0, 0), 0x00123456u);
  EXPECT_EQ(Png.GetPixel(1, 0), 0u);
  EXPECT_EQ(Png.GetPixel(2, 0), 0u) << "an index past the palette reads as black";
  EXPECT_EQ(Png.GetAlpha(2, 0), 255);
}

TEST(Pixels, CoordinatesOutsideThePictureAreRefused) {
  BLANK(Png, COLOR_RGB, 8, 4, 3);
  EXPECT_EQ(PngErrorOf([&] { Png.GetPixel(4, 0); }), "PixelOutOfRange");
  EXPECT_EQ(PngErrorOf([&] { Png.GetPixel(0, 3); }), "PixelOutOfRange");
  EXPECT_EQ(PngErrorOf([&] { Png.SetPixel(-1, 0, 0); }), "PixelOutOfRange");
  EXPECT_EQ(PngErrorOf([&] { Png.AlphaScanline(3); }), "RowOutOfRange");
  EXPECT_EQ(PngErrorOf([&] { Png.Scanline(-1); }), "RowOutOfRange");
}

// Every format, with its key colour or palette alphas, and widths that end packed rows mid-byte.
TEST(Pixels, RgbaRowsArePixelsAndAlphasAsReadOneByOne) {
  for (TFormatId F : AllColourFormats)
    for (int Width : {1, 13}) {
      SCOPED_TRACE("colour type " + std::to_string(F.ColorType) + ", depth " + std::to_string(F.BitDepth) +
                   ", width " + std::to_string(Width));
      TPngImage Png;
      FillRandom(Png, F, Width, 5, 0, uint32_t(F.ColorType * 100 + F.BitDepth + Width));
      std::vector<uint8_t> Rows(size_t(Width) * 4 * 5);
      for (int Y = 0; Y < 5; ++Y)
        Png.GetRgbaRow(Y, Rows.data() + size_t(Width) * 4 * size_t(Y));
      EXPECT_EQ(FirstDifference(Rows, OurRgba(Png), Width), "");
    }
}

TEST(AlphaScanline, IsARowOfAlphaBytesForAlphaTypesOnly) {
  for (int Type : {0, 2, 3}) {
    BLANK(Png, Type, 8, 4, 2);
    EXPECT_EQ(Png.AlphaScanline(1), nullptr) << Type;
  }
  for (int Type : {4, 6})
    for (int Depth : {8, 16}) {
      SCOPED_TRACE(std::to_string(Type) + "/" + std::to_string(Depth));
      BLANK(Png, Type, Depth, 4, 2);
      uint8_t* Row = Png.AlphaScanline(1);
      ASSERT_NE(Row, nullptr);
      EXPECT_EQ(Png.AlphaScanline(0) + 4, Row) << "rows must be contiguous, one byte per pixel";
      for (int X = 0; X < 4; ++X)
        EXPECT_EQ(Row[X], 255) << "a blank picture is opaque";
      Row[2] = 77;
      EXPECT_EQ(Png.GetAlpha(2, 1), 77);
      EXPECT_EQ(Png.GetAlpha(2, 0), 255);
      TPngImage Back;
      LoadBytes(Back, SaveBytes(Png));
      EXPECT_EQ(Back.AlphaScanline(1)[2], 77) << "edited alpha survives a save";
    }
}

struct TModeCase {
  const char* Name;
  std::vector<uint8_t> Alphas;   // palette alphas of entries 0..n-1 (palette of 4 entries)
  std::vector<uint32_t> Colours; // palette colours
  TPngTransparencyMode Mode;
  uint32_t Transparent;
};

TEST(Transparency, PaletteModeFollowsTheAlphaTable) {
  const std::vector<uint32_t> Distinct = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
  const std::vector<uint32_t> Shared = {0x0000FF, 0x0000FF, 0x00FF00, 0xFF0000};
  const TModeCase Cases[] = {
      {"no tRNS", {}, Distinct, ptmNone, 0},
      {"all opaque", {255, 255, 255, 255}, Distinct, ptmNone, 0},
      {"one clear entry", {255, 0}, Distinct, ptmBit, 0x0000FF},
      {"two clear entries, one colour", {0, 0}, Shared, ptmBit, 0x0000FF},
      {"clear and opaque share a colour", {0, 255}, Shared, ptmPartial, 0x0000FF},
      {"two clear entries, two colours", {0, 255, 0}, Distinct, ptmPartial, 0x000000},
      {"a graded alpha", {255, 128}, Distinct, ptmPartial, 0},
  };
  for (const TModeCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    BLANK(Png, COLOR_PALETTE, 2, 2, 2);
    for (int I = 0; I < 4; ++I)
      Png.SetPaletteColor(I, C.Colours[size_t(I)]);
    for (size_t I = 0; I < C.Alphas.size(); ++I)
      Png.SetPaletteAlpha(int(I), C.Alphas[I]);
    EXPECT_EQ(Png.TransparencyMode(), C.Mode);
    EXPECT_EQ(Png.TransparentColor(), C.Transparent);
  }
}

TEST(Transparency, KeyColourAndAlphaChannel) {
  BLANK(Grey, COLOR_GRAYSCALE, 4, 3, 1);
  EXPECT_EQ(Grey.TransparencyMode(), ptmNone);
  Grey.SetTransparentColor(0x444444);
  EXPECT_EQ(Grey.TransparencyMode(), ptmBit);
  EXPECT_EQ(Grey.TransparentColor(), 0x444444u);
  Grey.SetPixel(1, 0, 0x444444);
  EXPECT_EQ(Grey.GetAlpha(1, 0), 0);
  EXPECT_EQ(Grey.GetAlpha(0, 0), 255);

  BLANK(Rgb16, COLOR_RGB, 16, 3, 1);
  Rgb16.SetTransparentColor(0x010203);
  EXPECT_EQ(Rgb16.TransparentColor(), 0x010203u);
  EXPECT_EQ(Rgb16.Pixels().Key[0], 0x0303) << "16-bit keys repeat the byte, as SetPixel does";

  for (int Type : {4, 6}) {
    BLANK(Png, Type, 8, 2, 2);
    EXPECT_EQ(Png.TransparencyMode(), ptmPartial);
    EXPECT_EQ(PngErrorOf([&] { Png.SetTransparentColor(0); }), "NoTransparentColor");
  }
}

TEST(CreateAlpha, GreyAndRgbGainAnAlphaChannelFromTheKey) {
  struct TCase {
    int Type, Depth, NewType, NewDepth;
  } Cases[] = {{0, 1, 4, 8},   {0, 2, 4, 8}, {0, 4, 4, 8},  {0, 8, 4, 8},
               {0, 16, 4, 16}, {2, 8, 6, 8}, {2, 16, 6, 16}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Type) + "/" + std::to_string(C.Depth));
    BLANK(Png, C.Type, C.Depth, 5, 2);
    const uint32_t Colours[] = {0xFFFFFF, 0x000000, 0x555555, 0xFFFFFF, 0x555555};
    for (int X = 0; X < 5; ++X)
      Png.SetPixel(X, 1, Colours[X]);
    Png.SetPixel(0, 0, 0xFFFFFF);
    Png.SetTransparentColor(0x555555);
    std::vector<uint32_t> Before;
    for (int X = 0; X < 5; ++X)
      Before.push_back(Png.GetPixel(X, 1));
    Png.CreateAlpha();
    EXPECT_EQ(Png.Header().ColorType, C.NewType);
    EXPECT_EQ(Png.Header().BitDepth, C.NewDepth);
    EXPECT_EQ(Png.TransparencyMode(), ptmPartial);
    EXPECT_FALSE(Png.Pixels().HasKey);
    const uint8_t* A = Png.AlphaScanline(1);
    ASSERT_NE(A, nullptr);
    // With depth 1 the key 0x55 rounds to black, so pixel 1 is the transparent one there.
    for (int X = 0; X < 5; ++X) {
      bool Clear = Png.GetPixel(X, 1) == (C.Depth == 1 ? 0u : 0x555555u);
      EXPECT_EQ(A[X], Clear ? 0 : 255) << X;
      EXPECT_EQ(Png.GetPixel(X, 1), Before[size_t(X)]) << "colours are unchanged";
    }
    EXPECT_EQ(Png.AlphaScanline(0)[0], 255);
  }
}

TEST(CreateAlpha, WithoutAKeyEverythingIsOpaque) {
  BLANK(Png, COLOR_RGB, 8, 3, 3);
  Png.CreateAlpha();
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 3; ++X)
      EXPECT_EQ(Png.AlphaScanline(Y)[X], 255);
}

TEST(CreateAlpha, PaletteGetsAnAlphaForEveryEntry) {
  BLANK(Png, COLOR_PALETTE, 8, 2, 2);
  Png.SetPaletteCount(10);
  Png.SetPaletteAlpha(2, 0);
  Png.CreateAlpha();
  EXPECT_EQ(Png.Header().ColorType, COLOR_PALETTE);
  EXPECT_EQ(Png.Pixels().TrnsCount, 10);
  EXPECT_EQ(Png.PaletteAlpha(2), 0);
  EXPECT_EQ(Png.PaletteAlpha(9), 255);
  TPngImage Back;
  LoadBytes(Back, SaveBytes(Png));
  EXPECT_EQ(Back.Pixels().TrnsCount, 10) << "the full table is written";
}

TEST(CreateAlpha, PicturesWithAlphaStayAsTheyAre) {
  BLANK(Png, COLOR_RGBALPHA, 16, 2, 2);
  Png.AlphaScanline(0)[1] = 9;
  Png.CreateAlpha();
  EXPECT_EQ(Png.Header().ColorType, COLOR_RGBALPHA);
  EXPECT_EQ(Png.Header().BitDepth, 16);
  EXPECT_EQ(Png.AlphaScanline(0)[1], 9);
}

class TOther : public TPersistent {
  SPLASH_CLASS(TOther)
};

TEST(Assign, CopiesDeeply) {
  BLANK(Original, COLOR_RGBALPHA, 8, 3, 2);
  Original.SetPixel(1, 1, 0x112233);
  Original.AlphaScanline(1)[1] = 50;
  Original.SetKeptChunk("sRGB", {0});
  TPngImage Copy;
  Copy.Assign(&Original);
  EXPECT_EQ(Copy.GetPixel(1, 1), 0x112233u);
  EXPECT_EQ(Copy.AlphaScanline(1)[1], 50);
  ASSERT_EQ(Copy.KeptChunks().size(), 1u);
  Copy.SetPixel(1, 1, 0x445566);
  Copy.AlphaScanline(1)[1] = 60;
  EXPECT_EQ(Original.GetPixel(1, 1), 0x112233u);
  EXPECT_EQ(Original.AlphaScanline(1)[1], 50);
}

TEST(Assign, PaletteAndKeyComeAlong) {
  BLANK(Original, COLOR_PALETTE, 2, 3, 1);
  Original.SetPaletteColor(3, 0xABCDEF);
  Original.SetPaletteAlpha(3, 0);
  TsePngImage Copy;
  Copy.Assign(&Original);
  EXPECT_EQ(Copy.PaletteColor(3), 0xABCDEFu);
  EXPECT_EQ(Copy.TransparencyMode(), ptmBit);
  Copy.SetPaletteColor(3, 0);
  EXPECT_EQ(Original.PaletteColor(3), 0xABCDEFu);
  EXPECT_STREQ(Copy.ClassName(), "TsePngImage");
}

TEST(Assign, FromAnEmptyPictureEmpties) {
  BLANK(Png, COLOR_RGB, 8, 3, 1);
  TPngImage Empty;
  Png.Assign(&Empty);
  EXPECT_TRUE(Png.Empty());
}

TEST(Assign, FromAnUnrelatedClassRaisesConvertError) {
  BLANK(Png, COLOR_RGB, 8, 3, 1);
  TOther Other;
  try {
    Png.Assign(&Other);
    FAIL() << "assigned";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "Cannot assign a TOther to a TPngImage");
  }
  EXPECT_EQ(Png.Width(), 3) << "a refused assignment leaves the picture";
}

// Every operation that needs a picture raises the missing-header error on an empty one.
TEST(EmptyPicture, OperationsNeedingAHeaderRaiseMissingHeader) {
  TPngImage Png;
  EXPECT_TRUE(Png.Empty());
  EXPECT_EQ(Png.Width(), 0);
  EXPECT_EQ(Png.Height(), 0);
  TMemoryStream S;
  const std::function<void()> Ops[] = {
      [&] { Png.Header(); },           [&] { Png.GetPixel(0, 0); },   [&] { Png.SetPixel(0, 0, 0); },
      [&] { Png.GetAlpha(0, 0); },     [&] { Png.AlphaScanline(0); }, [&] { Png.Scanline(0); },
      [&] { Png.TransparencyMode(); }, [&] { Png.CreateAlpha(); },    [&] { Png.PaletteCount(); },
      [&] { Png.SaveToStream(&S); },
  };
  for (const auto& Op : Ops) {
    try {
      Op();
      ADD_FAILURE() << "no error";
    } catch (const EPngMissingHeader& E) {
      EXPECT_EQ(E.Code(), TPngError::MissingHeader);
    }
  }
  EXPECT_EQ(S.Bytes().size(), 0u);
}

TEST(CreateBlank, RefusesInvalidFormatsAndTheLimit) {
  TPngImage Png;
  EXPECT_EQ(PngErrorOf([&] { Png.CreateBlank(2, 4, 1, 1); }), "BitDepth");
  EXPECT_EQ(PngErrorOf([&] { Png.CreateBlank(7, 8, 1, 1); }), "ColorType");
  EXPECT_EQ(PngErrorOf([&] { Png.CreateBlank(2, 8, 0, 1); }), "ZeroSize");
  EXPECT_EQ(PngErrorOf([&] { Png.CreateBlank(2, 8, 1, -5); }), "ZeroSize");
  Png.SetMaxPixelBytes(99);
  try {
    Png.CreateBlank(COLOR_RGB, 8, 10, 4);
    FAIL() << "created past the limit";
  } catch (const EPngTooLarge& E) {
    EXPECT_EQ(E.Code(), TPngError::TooLarge);
    EXPECT_NE(E.Message().find("10x4 needs 120 bytes"), std::string::npos) << E.Message();
  }
  EXPECT_TRUE(Png.Empty());
}

TEST(Palette, CountIsBoundByTheBitDepth) {
  BLANK(Png, COLOR_PALETTE, 2, 1, 1);
  EXPECT_EQ(Png.PaletteCount(), 4);
  EXPECT_EQ(Png.PaletteColor(3), 0xFFFFFFu) << "the blank palette is a grey ramp";
  EXPECT_EQ(PngErrorOf([&] { Png.SetPaletteCount(5); }), "PaletteTooLong");
  EXPECT_EQ(PngErrorOf([&] { Png.SetPaletteCount(0); }), "PaletteTooLong");
  Png.SetPaletteCount(2);
  EXPECT_EQ(PngErrorOf([&] { Png.PaletteColor(2); }), "PaletteIndex");
  BLANK(Rgb, COLOR_RGB, 8, 1, 1);
  EXPECT_EQ(Rgb.PaletteCount(), 0);
  EXPECT_EQ(PngErrorOf([&] { Rgb.PaletteColor(0); }), "NoPalette");
}

} // namespace
