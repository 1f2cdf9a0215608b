/*
 * Checks TBitmap, a picture held as three bytes per pixel, on its own and as a source for
 * TPngImage. Paint fills a bitmap with Pattern, and each test then works out the expected colour
 * from the same function, so a pixel that moved or changed shows up by its coordinates. The
 * colours carry blue in bits 16 to 23 and red in the lowest byte. Refused calls are checked by
 * their exception and, for sizes and assignments, by the bitmap being unchanged.
 */
#include <gtest/gtest.h>

#include <climits>

#include "drawing.h"
#include "graphics_bitmap.h"

namespace {

// X + 1 keeps every painted pixel different from 0, so it cannot be mistaken for the black of a
// new area. Pattern(1, 1) is 0x020406 + 0x300000 = 0x320406.
uint32_t Pattern(int X, int Y) {
  return static_cast<uint32_t>(0x010203 * (X + 1) + 0x300000 * Y);
}

void Paint(TBitmap& B) {
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X)
      B.SetPixel(X, Y, Pattern(X, Y));
}

TEST(PlatformBitmap, ResizeKeepsTheOverlapAndBlackensTheRest) {
  TBitmap B;
  EXPECT_TRUE(B.Empty());
  B.SetSize(3, 2);
  Paint(B);
  // Going from 3 to 2 pixels a row shortens each row from 9 to 6 bytes, so row 1 has to move in
  // memory to keep its pixels. Row 2 is new and black.
  B.SetSize(2, 3);
  EXPECT_EQ(B.Pixel(1, 1), Pattern(1, 1));
  EXPECT_EQ(B.Pixel(0, 2), 0u);
  // Rows are B, G, R bytes without padding.
  const uint8_t* Row = B.ScanLine(1);
  // Bytes 3 to 5 are the pixel at X = 1. For 0x320406 the first must be 0x32 and the last 0x06.
  EXPECT_EQ(Row[3], uint8_t(Pattern(1, 1) >> 16));
  EXPECT_EQ(Row[5], uint8_t(Pattern(1, 1)));
  // One zero side empties the bitmap, and both sides then read 0, not 0 and 5.
  B.SetSize(0, 5);
  EXPECT_TRUE(B.Empty());
  EXPECT_EQ(B.Width(), 0);
  EXPECT_EQ(B.Height(), 0);
}

TEST(PlatformBitmap, RefusesBadSizesAndCoordinates) {
  TBitmap B;
  EXPECT_THROW(B.SetSize(-1, 4), EInvalidGraphicOperation);
  // The product of the sides does not fit an int, so the size must be checked in a way that cannot
  // wrap to a small allocation.
  EXPECT_THROW(B.SetSize(INT_MAX, INT_MAX), EOutOfResources);
  EXPECT_TRUE(B.Empty());
  B.SetSize(2, 2);
  for (auto [X, Y] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 2}}) {
    EXPECT_THROW(B.Pixel(X, Y), EInvalidGraphicOperation) << X << "," << Y;
    EXPECT_THROW(B.SetPixel(X, Y, 0), EInvalidGraphicOperation) << X << "," << Y;
  }
  EXPECT_THROW(B.ScanLine(2), EInvalidGraphicOperation);
}

TEST(PlatformBitmap, PngPictureFromABitmapIsEightBitRgbOfItsPixels) {
  TBitmap B;
  B.SetSize(5, 3);
  Paint(B);
  TPngImage P;
  // The picture starts as a palette image with a kept chunk, so Assign has to replace the format
  // and drop the chunk, not only the pixels.
  MakeRow(P, COLOR_PALETTE, {1, 2});
  P.SetKeptChunk("gAMA", {0, 0, 0xB1, 0x8F});
  P.Assign(&B);
  EXPECT_EQ(P.Header().ColorType, COLOR_RGB);
  EXPECT_EQ(P.Header().BitDepth, 8);
  EXPECT_EQ(P.Width(), 5);
  EXPECT_EQ(P.Height(), 3);
  EXPECT_EQ(P.TransparencyMode(), ptmNone);
  EXPECT_TRUE(P.KeptChunks().empty());
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 5; ++X)
      EXPECT_EQ(P.GetPixel(X, Y), Pattern(X, Y)) << X << "," << Y;
  // The copy stands on its own.
  B.SetPixel(0, 0, 0x00FFFFFF);
  EXPECT_EQ(P.GetPixel(0, 0), Pattern(0, 0));
}

TEST(PlatformBitmap, EmptyBitmapGivesAnEmptyPicture) {
  TBitmap B;
  TPngImage P;
  MakeRow(P, COLOR_GRAYSCALE, {7});
  P.Assign(&B);
  EXPECT_TRUE(P.Empty());
}

TEST(PlatformBitmap, AssignCopiesBitmapsOnlyAndRefusesOthersByName) {
  TBitmap A, B;
  A.SetSize(2, 1);
  Paint(A);
  B.Assign(&A);
  EXPECT_EQ(B.Width(), 2);
  EXPECT_EQ(B.Pixel(1, 0), Pattern(1, 0));
  TPngImage P;
  try {
    B.Assign(&P);
    FAIL() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "Cannot assign a TPngImage to a TBitmap");
  }
  // The refusal must come before anything is changed: B still holds what it took from A.
  EXPECT_EQ(B.Pixel(1, 0), Pattern(1, 0));
}

} // namespace
