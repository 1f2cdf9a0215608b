// Bitmaps and memory DCs: layout, the rules of selection, and every way they fail.
#include <climits>

#include "backend_test_util.h"

namespace {

BITMAPINFO Info(LONG Width, LONG Height, WORD Bits = 32, DWORD Compression = BI_RGB, WORD Planes = 1) {
  BITMAPINFO I{};
  I.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  I.bmiHeader.biWidth = Width;
  I.bmiHeader.biHeight = Height;
  I.bmiHeader.biPlanes = Planes;
  I.bmiHeader.biBitCount = Bits;
  I.bmiHeader.biCompression = Compression;
  return I;
}

TEST(CreateDIBSection, GivesZeroedMemoryOfWidthTimesHeightPixels) {
  BITMAPINFO I = Info(7, -5);
  void* Bits = nullptr;
  HBITMAP B = CreateDIBSection(nullptr, &I, DIB_RGB_COLORS, &Bits, nullptr, 0);
  ASSERT_NE(B, nullptr);
  ASSERT_NE(Bits, nullptr);
  auto* P = static_cast<uint32_t*>(Bits);
  for (int K = 0; K < 35; ++K)
    EXPECT_EQ(P[K], 0u);
  P[34] = 0xFFFFFFFF; // the last pixel is writable (ASan would catch a short buffer)
  EXPECT_TRUE(DeleteObject(B));
}

TEST(CreateDIBSection, RefusesWhatItCannotHoldAndLeavesNoBits) {
  struct TCase {
    const char* Name;
    BITMAPINFO I;
  };
  const TCase Cases[] = {
      {"zero width", Info(0, -10)},
      {"zero height", Info(10, 0)},
      {"negative width", Info(-10, -10)},
      {"24 bits per pixel", Info(10, -10, 24)},
      {"bit fields", Info(10, -10, 32, 3)},
      {"two planes", Info(10, -10, 32, BI_RGB, 2)},
      {"byte count above 2 GiB", Info(32768, -32768)},
      {"byte count overflows 32 bits", Info(65536, -65536)},
      {"largest sizes", Info(INT_MAX, INT_MIN + 1)},
      {"height INT_MIN", Info(1, INT_MIN)},
  };
  for (const TCase& C : Cases) {
    void* Bits = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CreateDIBSection(nullptr, &C.I, DIB_RGB_COLORS, &Bits, nullptr, 0), nullptr) << C.Name;
    EXPECT_EQ(Bits, nullptr) << C.Name;
  }
  void* Bits = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &Bits, nullptr, 0), nullptr);
  EXPECT_EQ(Bits, nullptr);
}

TEST(GdiSeams, EachArmedFailureHitsOnceAndLeavesStateIntact) {
  BITMAPINFO I = Info(4, -4);
  void* Bits = reinterpret_cast<void*>(0x1);
  X11Testing::FailNext(X11Testing::TFailure::CreateDIBSection);
  EXPECT_EQ(CreateDIBSection(nullptr, &I, DIB_RGB_COLORS, &Bits, nullptr, 0), nullptr);
  EXPECT_EQ(Bits, nullptr);
  HBITMAP B = CreateDIBSection(nullptr, &I, DIB_RGB_COLORS, &Bits, nullptr, 0);
  ASSERT_NE(B, nullptr);

  X11Testing::FailNext(X11Testing::TFailure::CreateCompatibleDC);
  EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
  HDC Dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(Dc, nullptr);

  X11Testing::FailNext(X11Testing::TFailure::SelectObject);
  EXPECT_EQ(SelectObject(Dc, B), nullptr);
  // The failed selection left the DC's first bitmap in place and B free to select.
  HGDIOBJ Stock = SelectObject(Dc, B);
  EXPECT_NE(Stock, nullptr);
  EXPECT_EQ(SelectObject(Dc, Stock), B);
  EXPECT_TRUE(DeleteDC(Dc));
  EXPECT_TRUE(DeleteObject(B));
}

TEST(SelectObject, FollowsTheOneDcAtATimeRule) {
  BITMAPINFO I = Info(2, -2);
  void* Bits = nullptr;
  HBITMAP B = CreateDIBSection(nullptr, &I, DIB_RGB_COLORS, &Bits, nullptr, 0);
  HDC A = CreateCompatibleDC(nullptr), C = CreateCompatibleDC(nullptr);
  HGDIOBJ StockA = SelectObject(A, B);
  ASSERT_NE(StockA, nullptr);
  EXPECT_EQ(SelectObject(C, B), nullptr); // already in A
  EXPECT_FALSE(DeleteObject(B));          // still selected: would leave A dangling
  EXPECT_TRUE(DeleteDC(A));               // releases B
  EXPECT_NE(SelectObject(C, B), nullptr);
  EXPECT_TRUE(DeleteDC(C));
  EXPECT_TRUE(DeleteObject(B));
  // Stale handles are refused, not followed.
  EXPECT_FALSE(DeleteObject(B));
  EXPECT_FALSE(DeleteDC(A));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(SelectObject(A, StockA), nullptr);
}

class DibLayout : public HeadlessTest {};

// What the window shows is the picture the right way up, whichever way its rows lie in memory.
TEST_F(DibLayout, TopDownAndBottomUpRowsShowTheSamePicture) {
  for (bool TopDown : {true, false}) {
    TRecordingSink Sink;
    HWND Wnd = MakeWindow(Sink, 3, 2);
    SetWindowLongW(Wnd, GWL_EXSTYLE, WS_EX_LAYERED);
    TDib Dib(3, 2, TopDown);
    // Memory: the first row in memory is the top only for a top-down DIB.
    Dib.Bits[0] = 0xFF0000FF;
    ASSERT_TRUE(Push(Wnd, Dib, 255));
    auto Frame = X11Testing::LayerOf(Wnd);
    ASSERT_EQ(Frame.Pixels.size(), 6u);
    EXPECT_EQ(Frame.Pixels[TopDown ? 0 : 3], 0xFF0000FFu) << (TopDown ? "top-down" : "bottom-up");
    Platform::DestroyWindow(Wnd);
  }
}

} // namespace
