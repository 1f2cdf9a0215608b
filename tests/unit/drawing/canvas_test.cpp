/*
 * Checks TCanvas, which reads and writes the pixels of the 32-bit bitmap selected into a device
 * context. The first tests draw on real bitmaps and compare the raw bytes with what the canvas
 * reports, including rows stored bottom-up and a buffer that changes its size. The parameterized
 * suite does the reverse: each case builds a canvas with nothing usable behind it and hands it to
 * a callback, which runs the pixel operations and expects the same error from each.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "canvas.h"
#include "drawing.h"

namespace {

// A DIB section of its own, selected into a memory DC for as long as the object lives.
struct TOwnDib {
  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Previous = nullptr;
  // Points into the memory of the bitmap, so it is valid only until DeleteObject. It stays null if
  // the section could not be made, which the tests check before drawing.
  uint8_t* Bits = nullptr;
  TOwnDib(int Width, int Height, int BitCount) {
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = Width;
    Info.bmiHeader.biHeight = Height; // positive: bottom-up
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = static_cast<WORD>(BitCount);
    Info.bmiHeader.biCompression = BI_RGB;
    void* P = nullptr;
    Bitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &P, nullptr, 0);
    Bits = static_cast<uint8_t*>(P);
    DC = CreateCompatibleDC(nullptr);
    // The handle returned is the bitmap the new DC came with. It is kept because the destructor
    // has to put it back.
    Previous = SelectObject(DC, Bitmap);
  }
  ~TOwnDib() {
    // Order matters: a bitmap should not be deleted while it is selected into a DC, so the old one
    // goes back first.
    SelectObject(DC, Previous);
    DeleteDC(DC);
    DeleteObject(Bitmap);
  }
  // A copy would hold the same handles and free them a second time.
  TOwnDib(const TOwnDib&) = delete;
  TOwnDib& operator=(const TOwnDib&) = delete;
};

// A bottom-up DIB keeps its top row last in memory: the canvas must count rows from the top.
TEST(Canvas, DrawsTopDownIntoABottomUpDib) {
  TOwnDib Dib(2, 3, 32);
  ASSERT_NE(Dib.Bits, nullptr);
  TCanvas Canvas(Dib.DC);
  EXPECT_EQ(Canvas.ClipRect().Right, 2);
  EXPECT_EQ(Canvas.ClipRect().Bottom, 3);
  TPngImage P;
  // The colour differs in X and in Y, so swapped rows or columns cannot pass unnoticed.
  MakeRgba(
      P, 2, 3, [](int X, int Y) { return static_cast<uint32_t>(0x102030 + X * 0x40 + Y * 0x4000); },
      [](int, int) { return uint8_t{255}; });
  P.Draw(&Canvas, {0, 0, 2, 3});
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 2; ++X) {
      // Each row takes 2 * 4 = 8 bytes. Pixel (1, 0) of the top row is at (2 * 2 + 1) * 4 = 20, in
      // the last of the three rows.
      const uint8_t* M = Dib.Bits + ((2 - Y) * 2 + X) * 4; // memory row 2 - Y
      EXPECT_EQ((TBgra{M[0], M[1], M[2], M[3]}), Opaque(P.GetPixel(X, Y))) << X << "," << Y;
      EXPECT_EQ(Canvas.Pixels(X, Y), P.GetPixel(X, Y));
    }
}

TEST(Canvas, PixelsReadAndWriteInsideTheBitmapOnly) {
  TseBitmap B;
  B.SetSize(3, 2);
  // Starts with alpha 0, so the 255 expected after SetPixels shows that writing a colour also
  // makes the pixel opaque.
  Fill(B, {1, 2, 3, 0});
  TCanvas* C = B.Canvas();
  C->SetPixels(2, 1, 0x00A0B0C0);
  EXPECT_EQ(At(B, 2, 1), (TBgra{0xA0, 0xB0, 0xC0, 255}));
  EXPECT_EQ(C->Pixels(2, 1), 0x00A0B0C0u);
  // Alpha is not part of the colour read: the bytes 1, 2, 3, 0 give 0x00010203.
  EXPECT_EQ(C->Pixels(0, 0), 0x00010203u);
  // Each point lies one step outside a different edge. Reading there gives 0xFFFFFFFF, which no
  // 24-bit colour equals, and writing does nothing.
  for (auto [X, Y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}}) {
    EXPECT_EQ(C->Pixels(X, Y), 0xFFFFFFFFu) << X << "," << Y;
    C->SetPixels(X, Y, 0x00FFFFFF);
  }
  // An unchecked write at (3, 0) would land on (0, 1) in memory, so all the other pixels are
  // checked as well.
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 3; ++X)
      if (X != 2 || Y != 1) {
        EXPECT_EQ(At(B, X, Y), (TBgra{1, 2, 3, 0}));
      }
}

// The pixel buffer creates its canvas before it has memory and rebinds it when the size changes.
TEST(Canvas, FollowsThePixelBufferThroughResizes) {
  TseBitmap B;
  // The pointer is taken once and used through both resizes, so SetSize must rebind this canvas
  // and not replace it.
  TCanvas* C = B.Canvas();
  EXPECT_THROW(C->ClipRect(), EInvalidGraphicOperation);
  B.SetSize(4, 2);
  EXPECT_EQ(C->ClipRect().Right, 4);
  B.SetSize(7, 5);
  EXPECT_EQ(C->Handle(), B.DC());
  // The last corner of the 7 by 5 bitmap lies outside the former 4 by 2, so a canvas still tied to
  // the old memory or limits would miss it.
  C->SetPixels(6, 4, 0x00123456);
  EXPECT_EQ(At(B, 6, 4), Opaque(0x00123456));
}

struct TNoBitmapCase {
  const char* Name;
  // Takes the test body as a callback, because the canvas and the handles behind it are locals of
  // the case and exist only while it runs.
  std::function<void(const std::function<void(TCanvas*)>&)> WithCanvas;
};
std::ostream& operator<<(std::ostream& S, const TNoBitmapCase& C) {
  return S << C.Name;
}

class CanvasWithoutBitmap : public ::testing::TestWithParam<TNoBitmapCase> {};

// Every way of having nothing to draw on raises the canvas's error, for each pixel operation.
TEST_P(CanvasWithoutBitmap, RaisesItsError) {
  TPngImage P;
  MakeRgba(
      P, 2, 2, [](int, int) { return 0u; }, [](int, int) { return uint8_t{255}; });
  const uint8_t Row[4] = {1, 2, 3, 255};
  GetParam().WithCanvas([&](TCanvas* C) {
    // The second Draw has an empty rectangle: the missing bitmap must be reported even when there
    // would be nothing to paint.
    const std::function<void()> Operations[] = {[&] {
                                                  P.Draw(C, {0, 0, 2, 2});
                                                },
                                                [&] {
                                                  P.Draw(C, {0, 0, 0, 0});
                                                },
                                                [&] { C->Blend(0, 0, 1, 1, [&](int) { return Row; }); },
                                                [&] { C->Pixels(0, 0); },
                                                [&] { C->SetPixels(0, 0, 0); },
                                                [&] { C->ClipRect(); }};
    for (const auto& Operation : Operations) {
      // Each operation has a try block of its own, so one that fails to raise does not keep the
      // rest from being checked.
      try {
        Operation();
        ADD_FAILURE() << "no error";
      } catch (const EInvalidGraphicOperation& E) {
        EXPECT_EQ(E.Message(), "The canvas has no 32-bit bitmap to draw on");
      }
    }
  });
}

std::vector<TNoBitmapCase> NoBitmapCases() {
  std::vector<TNoBitmapCase> Cases = {
      {"NoDC",
       [](auto Use) {
         TCanvas C;
         Use(&C);
       }},
      // A new memory DC holds the stock 1x1 monochrome bitmap.
      {"NewMemoryDC",
       [](auto Use) {
         // The DC is deleted only after Use returns, since the canvas works through it until then.
         HDC DC = CreateCompatibleDC(nullptr);
         TCanvas C(DC);
         Use(&C);
         DeleteDC(DC);
       }},
      {"EmptyPixelBuffer",
       [](auto Use) {
         TseBitmap B;
         // This buffer never gets a size, so its canvas exists but has no pixels.
         Use(B.Canvas());
       }},
      {"Detached",
       [](auto Use) {
         TseBitmap B;
         B.SetSize(2, 2);
         TCanvas C(B.DC());
         // The DC and its 2x2 bitmap are still alive here. Only the canvas has let go of them, and
         // it must not keep using what it learned from the old handle.
         C.SetHandle(nullptr);
         Use(&C);
       }},
  };
#ifdef _WIN32
  // Our X11 subset makes 32-bit DIBs only; Windows makes others, which the canvas must refuse.
  Cases.push_back({"TwentyFourBitDib", [](auto Use) {
                     TOwnDib Dib(2, 2, 24);
                     // Without this check, a section that could not be created would raise the
                     // expected error for the wrong reason. The ASSERT leaves only this lambda.
                     ASSERT_NE(Dib.Bits, nullptr);
                     TCanvas C(Dib.DC);
                     Use(&C);
                   }});
#endif
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(Drawing, CanvasWithoutBitmap, ::testing::ValuesIn(NoBitmapCases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
