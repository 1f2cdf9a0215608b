#include <gtest/gtest.h>

#include <climits>

#include "se_bitmap.h"

namespace {

void Fill(TseBitmap& B, uint8_t Seed) {
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) {
      uint8_t* P = B.GetPixelPtr(X, Y);
      P[0] = static_cast<uint8_t>(Seed + X);
      P[1] = static_cast<uint8_t>(Seed + Y);
      P[2] = static_cast<uint8_t>(X ^ Y);
      P[3] = 255;
    }
}

TEST(PixelBuffer, StartsEmptyWithATopDown32BitHeader) {
  TseBitmap B;
  EXPECT_TRUE(B.Empty());
  EXPECT_EQ(B.Width(), 0);
  const BITMAPINFOHEADER& H = B.BitmapInfo().bmiHeader;
  EXPECT_EQ(H.biSize, 40u);
  EXPECT_EQ(H.biPlanes, 1);
  EXPECT_EQ(H.biBitCount, 32);
  EXPECT_EQ(H.biCompression, static_cast<DWORD>(BI_RGB));
}

TEST(PixelBuffer, SetSizeTakesAbsoluteValues) {
  TseBitmap B;
  B.SetSize(-301, 301);
  EXPECT_FALSE(B.Empty());
  EXPECT_EQ(B.Width(), 301);
  EXPECT_EQ(B.Height(), 301);
  EXPECT_EQ(B.BitmapInfo().bmiHeader.biWidth, 301);
  EXPECT_EQ(B.BitmapInfo().bmiHeader.biHeight, -301);
  EXPECT_NE(B.DC(), nullptr);
}

TEST(PixelBuffer, ZeroOrSameSizeChangesNothing) {
  TseBitmap B;
  B.SetSize(4, 3);
  Fill(B, 9);
  uint8_t* Bits = B.Bits();
  HDC DC = B.DC();
  for (auto [W, H] : {std::pair{0, 3}, {4, 0}, {0, 0}, {4, 3}, {-4, -3}}) {
    B.SetSize(W, H);
    EXPECT_EQ(B.Width(), 4);
    EXPECT_EQ(B.Height(), 3);
    EXPECT_EQ(B.Bits(), Bits);
    EXPECT_EQ(B.DC(), DC);
  }
  EXPECT_EQ(B.GetPixelPtr(3, 2)[0], 12); // the pixels are kept
  EXPECT_EQ(B.GetPixelPtr(3, 2)[1], 11);
}

TEST(PixelBuffer, PixelsAreTopDownRowsWithoutGaps) {
  TseBitmap B;
  B.SetSize(5, 4);
  EXPECT_EQ(B.GetPixelPtr(0, 0), B.Bits()); // the top-left pixel comes first
  EXPECT_EQ(B.GetScanLine(0), B.Bits());
  EXPECT_EQ(B.GetScanLine(3), B.Bits() + 3 * 5 * 4);
  EXPECT_EQ(B.GetPixelPtr(2, 1), B.Bits() + (2 + 1 * 5) * 4);
}

TEST(PixelBuffer, CheckRGBALimitsEachChannelToAlpha) {
  struct TCase {
    uint8_t In[4]; // blue, green, red, alpha
    uint8_t Out[4];
  };
  const TCase Cases[] = {
      {{200, 100, 50, 80}, {80, 80, 50, 80}},
      {{200, 100, 50, 0}, {0, 0, 0, 0}},
      {{200, 100, 50, 255}, {200, 100, 50, 255}},
      {{10, 20, 30, 128}, {10, 20, 30, 128}}, // clamped, never multiplied
      {{255, 0, 255, 1}, {1, 0, 1, 1}},
  };
  // Ten pixels: two groups of four and a remainder of two, so both paths of the limit are checked.
  TseBitmap B;
  B.SetSize(static_cast<int>(std::size(Cases)), 2);
  for (size_t I = 0; I < std::size(Cases); ++I)
    for (int Y = 0; Y < 2; ++Y)
      std::copy(Cases[I].In, Cases[I].In + 4, B.GetPixelPtr(static_cast<int>(I), Y));
  B.CheckRGBA();
  for (size_t I = 0; I < std::size(Cases); ++I)
    for (int Y = 0; Y < 2; ++Y)
      for (int C = 0; C < 4; ++C)
        EXPECT_EQ(B.GetPixelPtr(static_cast<int>(I), Y)[C], Cases[I].Out[C])
            << "case " << I << " channel " << C;
}

TEST(PixelBuffer, CheckRGBAOnAnEmptyBufferDoesNothing) {
  TseBitmap B;
  B.CheckRGBA();
  EXPECT_TRUE(B.Empty());
}

TEST(PixelBuffer, AnAbsurdSizeFailsWithTheAllocationMessageAndLeavesTheBufferEmpty) {
  for (auto [W, H] : {std::pair{100000, 100000}, {INT_MIN, 5}, {INT_MAX, INT_MAX}}) {
    TseBitmap B;
    B.SetSize(8, 8);
    try {
      B.SetSize(W, H);
      FAIL() << "no error for " << W << " x " << H;
    } catch (const Exception& E) {
      EXPECT_STREQ(E.what(), "Can't allocate the DIB handle");
    }
    EXPECT_TRUE(B.Empty());
    EXPECT_EQ(B.DC(), nullptr);
    EXPECT_EQ(B.Width(), 0);
    B.CheckRGBA(); // nothing to touch, and nothing touched
    // The buffer recovers: the old size is a new size again.
    B.SetSize(8, 8);
    EXPECT_FALSE(B.Empty());
  }
}

} // namespace
