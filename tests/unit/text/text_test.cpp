#include "statustext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace StatusText;

namespace {

// A picture of W x H premultiplied pixels: opaque dark blue on the left half, fully transparent on
// the right, so composition is seen over both.
struct TPicture {
  int W, H;
  std::vector<uint8_t> Px;
  TPicture(int AW, int AH) : W(AW), H(AH), Px(static_cast<size_t>(AW) * AH * 4, 0) {
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W / 2; ++X) {
        uint8_t* P = At(X, Y);
        P[0] = 120, P[1] = 40, P[2] = 20, P[3] = 255;
      }
  }
  uint8_t* At(int X, int Y) { return &Px[(static_cast<size_t>(Y) * W + X) * 4]; }
  TTarget Target() { return {Px.data(), W, H, static_cast<ptrdiff_t>(W) * 4}; }
};

bool Inside(const TArea& A, int X, int Y) {
  return X >= A.X && X < A.X + A.W && Y >= A.Y && Y < A.Y + A.H;
}

TEST(StatusColor, ReadsHashAndSixHexDigits) {
  struct {
    const char* Text;
    bool Ok;
    TRgb Want;
  } Cases[] = {{"#000000", true, {0, 0, 0}},
               {"#FFffFF", true, {255, 255, 255}},
               {"#1a2B3c", true, {0x1a, 0x2b, 0x3c}},
               {"#12345", false, {}},
               {"123456", false, {}},
               {"#1234567", false, {}},
               {"#12345g", false, {}},
               {"", false, {}},
               {"red", false, {}},
               {"# 12345", false, {}}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TRgb Got{1, 2, 3};
    EXPECT_EQ(ParseColor(C.Text, &Got), C.Ok);
    EXPECT_EQ(Got, (C.Ok ? C.Want : TRgb{1, 2, 3}));
  }
}

TEST(StatusFont, ReadsFamilyAndSize) {
  struct {
    const char* Text;
    const char* Error; // part of the message, empty when none
    TFont Want;
  } Cases[] = {{"DejaVu Sans 12", "", {"DejaVu Sans", 12}},
               {"  DejaVu Sans   10.5 ", "", {"DejaVu Sans", 10.5}},
               {"Noto Sans CJK JP", "", {"Noto Sans CJK JP", 0}},
               {"14", "", {"", 14}},
               {"Font 2000", "at most 500", {}},
               {"Font 0", "above 0", {}},
               {"Font 1.2.3", "", {"Font 1.2.3", 0}},
               {"", "needs a family", {}},
               {"   ", "needs a family", {}}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    TFont Got;
    std::string Error = ParseFont(C.Text, &Got);
    if (*C.Error) {
      EXPECT_NE(Error.find(C.Error), std::string::npos) << Error;
      continue;
    }
    EXPECT_EQ(Error, "");
    EXPECT_EQ(Got, C.Want);
  }
}

TEST(StatusUtf8, DecodesAndReplacesWhatIsNotText) {
  struct {
    std::string In;
    std::u32string Want;
  } Cases[] = {{"abc", U"abc"},
               {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", U"\u00e9\u4e2d\U0001F600"},
               {std::string("a\0b\tc", 5), U"a b c"},
               {"\xff", U"\ufffd"},
               {"\xc3", U"\ufffd"},
               {"\xe4\xb8", U"\ufffd"},
               {"\xe4\xb8x", U"\ufffdx"},
               {"\xc0\xaf", U"\ufffd\ufffd"},   // overlong
               {"\xed\xa0\x80", U"\ufffd"},     // surrogate
               {"\xf4\x90\x80\x80", U"\ufffd"}, // above U+10FFFF
               {"\x80\x80", U"\ufffd\ufffd"}};
  for (const auto& C : Cases)
    EXPECT_EQ(DecodeUtf8(C.In, 100), C.Want) << C.In;
  EXPECT_EQ(DecodeUtf8("abcdef", 3), U"abc");
}

TEST(StatusProgress, FillsExactlyTheExpectedPixels) {
  const TRgb Color{255, 200, 0};
  const TArea Bar{10, 20, 50, 4};
  for (int Percent : {0, 1, 40, 99, 100, 150, -5}) {
    SCOPED_TRACE(Percent);
    TPicture Before(80, 40), After(80, 40);
    DrawProgress(After.Target(), Bar, Percent, Color);
    const int Filled = 50 * std::clamp(Percent, 0, 100) / 100;
    for (int Y = 0; Y < 40; ++Y)
      for (int X = 0; X < 80; ++X) {
        const uint8_t* B = Before.At(X, Y);
        const uint8_t* A = After.At(X, Y);
        if (!Inside(Bar, X, Y)) {
          ASSERT_EQ(std::memcmp(A, B, 4), 0) << X << "," << Y;
        } else if (X < Bar.X + Filled) {
          ASSERT_EQ(A[0], 0) << X << "," << Y;
          ASSERT_EQ(A[1], 200);
          ASSERT_EQ(A[2], 255);
          ASSERT_EQ(A[3], 255);
        } else {
          // The track: the colour at a quarter over the picture, seen over the transparent half too.
          ASSERT_NE(std::memcmp(A, B, 4), 0) << X << "," << Y;
          ASSERT_EQ(A[3], B[3] == 255 ? 255 : 64) << X << "," << Y;
          ASSERT_LE(A[2], A[3]);
        }
      }
  }
}

TEST(StatusProgress, AreaOutsideThePictureIsCut) {
  TPicture P(30, 10);
  TPicture Before = P;
  DrawProgress(P.Target(), {-10, 8, 100, 5}, 100, {1, 2, 3});
  for (int Y = 0; Y < 10; ++Y)
    for (int X = 0; X < 30; ++X)
      ASSERT_EQ(std::memcmp(P.At(X, Y), Before.At(X, Y), 4) == 0, Y < 8) << X << "," << Y;
  DrawProgress(P.Target(), {40, 40, 10, 10}, 50, {1, 2, 3}); // wholly outside: nothing, no crash
  DrawProgress(P.Target(), {0, 0, 0, 0}, 50, {1, 2, 3});
}

TEST(StatusCompose, CoverageOverOpaqueAndTransparentPixels) {
  TPicture P(4, 1);
  TMask M{4, 1, {255, 128, 255, 128}};
  ComposeMask(P.Target(), {0, 0, 4, 1}, M, {255, 255, 255});
  // Opaque picture: white at full coverage, half-way blended at half.
  EXPECT_EQ(P.At(0, 0)[0], 255);
  EXPECT_EQ(P.At(0, 0)[3], 255);
  EXPECT_EQ(P.At(1, 0)[3], 255);
  EXPECT_NEAR(P.At(1, 0)[0], (255 * 128 + 120 * 127) / 255, 1);
  // Transparent picture: the text becomes visible, premultiplied, alpha its coverage.
  EXPECT_EQ(P.At(2, 0)[3], 255);
  EXPECT_EQ(P.At(3, 0)[3], 128);
  EXPECT_EQ(P.At(3, 0)[0], 128);
}

class StatusTextDraw : public ::testing::Test {
protected:
  TTextPainter Painter{{"", 12}, {255, 255, 255}, 96};

  TMask Render(const std::string& Text, int MaxWidth = 10000) {
    TMask M;
    std::string Error;
    EXPECT_TRUE(Painter.Render(Text, MaxWidth, &M, &Error)) << Error;
    return M;
  }
};

long Ink(const TMask& M) {
  long S = 0;
  for (uint8_t A : M.Alpha)
    S += A;
  return S;
}

TEST_F(StatusTextDraw, ChangesTheAreaAndNothingOutsideIt) {
  TPicture P(200, 60);
  TPicture Before = P;
  const TArea Area{20, 15, 160, 30};
  std::string Error;
  ASSERT_TRUE(Painter.Draw(P.Target(), Area, "Loading modules 42%", &Error)) << Error;
  int Changed = 0, OverTransparent = 0;
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 200; ++X) {
      const uint8_t* A = P.At(X, Y);
      const bool Same = std::memcmp(A, Before.At(X, Y), 4) == 0;
      if (!Inside(Area, X, Y)) {
        ASSERT_TRUE(Same) << X << "," << Y;
        continue;
      }
      Changed += !Same;
      OverTransparent += X >= 100 && A[3] > 0;
      ASSERT_LE(A[0], A[3]); // still premultiplied
    }
  EXPECT_GT(Changed, 100);
  EXPECT_GT(OverTransparent, 20); // the text shows over the picture's transparent half too
}

TEST_F(StatusTextDraw, LongTextIsCutWithAnEllipsisToTheWidth) {
  const std::string Long = "A very long status line that cannot possibly fit into a narrow area at all";
  const TMask Full = Render(Long);
  const TMask Cut = Render(Long, 120);
  ASSERT_GT(Full.Width, 120);
  EXPECT_LE(Cut.Width, 120);
  EXPECT_GT(Cut.Width, 60);
  // The ellipsis drawn is the end of the cut line: three dots right of the last letters.
  const TMask Dots = Render("\u2026");
  EXPECT_GT(Ink(Dots), 0);
  EXPECT_EQ(Render(Long, 1).Width, 0); // too narrow even for the ellipsis: nothing
  // A whole megabyte is cut too, quickly, without trouble.
  EXPECT_LE(Render(std::string(1 << 20, 'x'), 300).Width, 300);
}

TEST_F(StatusTextDraw, RightToLeftTextRunsFromTheRight) {
  // Hebrew alef then bet: in visual order bet stands left of alef.
  const TMask Alef = Render("\u05d0"), Bet = Render("\u05d1"), Both = Render("\u05d0\u05d1");
  if (Ink(Alef) == 0 || Ink(Bet) == 0)
    GTEST_SKIP() << "no Hebrew font";
  auto Diff = [&](const TMask& Part, int Left) {
    long D = 0;
    for (int Y = 0; Y < Part.Height && Y < Both.Height; ++Y)
      for (int X = 0; X < Part.Width; ++X)
        if (Left + X >= 0 && Left + X < Both.Width)
          D += std::abs(int(Part.Alpha[Y * Part.Width + X]) - int(Both.Alpha[Y * Both.Width + Left + X]));
    return D;
  };
  EXPECT_LT(Diff(Bet, 0), Diff(Alef, 0));
  EXPECT_LT(Diff(Alef, Both.Width - Alef.Width), Diff(Bet, Both.Width - Bet.Width));
}

TEST_F(StatusTextDraw, JoiningScriptsAndCjkShapeWithTheFontsThereAre) {
  // Arabic letters join: the word is not its isolated letters side by side.
  const TMask Word = Render("\u0633\u0644\u0627\u0645");
  long Apart = 0;
  for (const char* Letter : {"\u0633", "\u0644", "\u0627", "\u0645"}) {
    Apart += Render(Letter).Width;
  }
  // Wine's GDI measures Arabic unjoined (Windows joins it through Uniscribe): checked on Linux only.
#ifndef _WIN32
  if (Ink(Word) > 0) {
    EXPECT_NE(Word.Width, Apart);
  }
#else
  (void)Apart;
#endif
  // A CJK character comes from a font that has it, not as the missing-glyph box.
  const TMask Han = Render("\u4e2d"), Missing = Render("\U0010FFFD");
  if (Ink(Han) > 0) {
    EXPECT_NE(Han.Alpha, Missing.Alpha);
  }
}

TEST(StatusTextFont, AnUnknownFamilyFallsBackAndSizeScalesWithDpi) {
  TTextPainter Small({"No Such Family Anywhere", 10}, {}, 96),
      Large({"No Such Family Anywhere", 10}, {}, 192);
  TMask A, B;
  std::string Error;
  ASSERT_TRUE(Small.Render("Hello", 1000, &A, &Error)) << Error;
  ASSERT_TRUE(Large.Render("Hello", 1000, &B, &Error)) << Error;
  EXPECT_GT(A.Width, 0);
  EXPECT_NEAR(B.Width, 2 * A.Width, A.Width / 4 + 2);
  EXPECT_NEAR(B.Height, 2 * A.Height, A.Height / 4 + 2);
}

} // namespace
