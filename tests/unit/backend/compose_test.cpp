// The arithmetic behind UpdateLayeredWindow: opacity scaling and the shape of what stays visible.
#include <gtest/gtest.h>

#include <string>

#include "compose.h"

namespace {

using WinApi::ComposeLayer;
using WinApi::ScalePixel;
using WinApi::TBlend;
using WinApi::TPixelsView;

struct TRect4 {
  int X, Y, W, H;
  bool operator==(const TRect4&) const = default;
};
std::ostream& operator<<(std::ostream& O, const TRect4& R) {
  return O << "{" << R.X << "," << R.Y << " " << R.W << "x" << R.H << "}";
}

// Rows drawn as text: '#' opaque (alpha 255), '+' alpha 128, '.' transparent.
std::vector<uint32_t> Picture(const std::vector<std::string>& Rows) {
  std::vector<uint32_t> P;
  for (const std::string& R : Rows)
    for (char C : R)
      P.push_back(C == '#' ? 0xFFFFFFFFu : C == '+' ? 0x80808080u : 0u);
  return P;
}

std::vector<TRect4> ShapeOf(const std::vector<std::string>& Rows, uint8_t Opacity = 255) {
  auto Src = Picture(Rows);
  const int W = static_cast<int>(Rows[0].size()), H = static_cast<int>(Rows.size());
  std::vector<uint32_t> Dst(Src.size());
  Presenter::TShape Shape;
  TBlend B;
  B.Opacity = Opacity;
  ComposeLayer({Src.data(), W, W, H}, B, Dst.data(), Shape);
  std::vector<TRect4> R;
  for (const Presenter::TShapeRect& X : Shape)
    R.push_back({X.X, X.Y, X.Width, X.Height});
  return R;
}

struct TShapeCase {
  const char* Name;
  std::vector<std::string> Rows;
  uint8_t Opacity;
  std::vector<TRect4> Expected;
};

TEST(ComposeLayer, ShapeIsThePixelsLeftWithAlpha) {
  const TShapeCase Cases[] = {
      {"nothing opaque", {".....", "....."}, 255, {}},
      {"one pixel", {".....", "..#..", "....."}, 255, {{2, 1, 1, 1}}},
      {"runs touching both edges", {"##.##"}, 255, {{0, 0, 2, 1}, {3, 0, 2, 1}}},
      {"full row", {"#####"}, 255, {{0, 0, 5, 1}}},
      {"empty row between bands keeps them apart",
       {"#....", ".....", "#...."},
       255,
       {{0, 0, 1, 1}, {0, 2, 1, 1}}},
      {"equal rows share a band", {".##..", ".##..", ".##..", "..#.."}, 255, {{1, 0, 2, 3}, {2, 3, 1, 1}}},
      {"equal bands with two runs", {"#.#", "#.#"}, 255, {{0, 0, 1, 2}, {2, 0, 1, 2}}},
      {"same run count, other place", {"#..", ".#."}, 255, {{0, 0, 1, 1}, {1, 1, 1, 1}}},
      {"opacity 0 leaves nothing", {"###", "#+#"}, 0, {}},
      {"opacity 1 keeps alpha 128 (rounds to 1)", {"+.."}, 1, {{0, 0, 1, 1}}},
      {"last column run ends at the edge", {"....#", "...##"}, 255, {{4, 0, 1, 1}, {3, 1, 2, 1}}},
  };
  for (const TShapeCase& C : Cases)
    EXPECT_EQ(ShapeOf(C.Rows, C.Opacity), C.Expected) << C.Name;
}

TEST(ComposeLayer, ShapeRectanglesAreYXBanded) {
  // Every band: same y and height; x ascending inside it; bands ascending and not overlapping.
  auto R = ShapeOf({"#.#.#", "#.#.#", ".#.#.", "#####", ".....", "#...#"});
  for (size_t I = 1; I < R.size(); ++I) {
    if (R[I].Y == R[I - 1].Y) {
      EXPECT_EQ(R[I].H, R[I - 1].H);
      EXPECT_GT(R[I].X, R[I - 1].X + R[I - 1].W - 1);
    } else {
      EXPECT_GE(R[I].Y, R[I - 1].Y + R[I - 1].H);
    }
  }
}

TEST(ScalePixel, RoundsEveryChannelToNearest) {
  for (uint32_t A : {0u, 1u, 2u, 127u, 128u, 254u, 255u})
    for (uint32_t C = 0; C < 256; ++C) {
      const uint32_t Want = (C * A + 127) / 255;
      const uint32_t P = ScalePixel((C << 24) | (C << 16) | (255 - C) << 8 | C, A);
      ASSERT_EQ(P >> 24, Want) << "c=" << C << " a=" << A;
      ASSERT_EQ((P >> 16) & 0xFF, Want);
      ASSERT_EQ((P >> 8) & 0xFF, ((255 - C) * A + 127) / 255);
      ASSERT_EQ(P & 0xFF, Want);
    }
}

TEST(ComposeLayer, AppliesBlendToEveryPixel) {
  struct TCase {
    const char* Name;
    uint32_t Src;
    TBlend Blend;
    uint32_t Want;
  };
  TBlend Half;
  Half.Opacity = 128;
  TBlend NoAlpha;
  NoAlpha.PerPixelAlpha = false;
  TBlend Keyed;
  Keyed.PerPixelAlpha = false;
  Keyed.ColorKey = true;
  Keyed.Key = 0x00332211; // 0x00BBGGRR: the pixel 0x112233 (R 0x11, G 0x22, B 0x33)
  const TCase Cases[] = {
      {"opaque at full opacity is copied", 0xFF102030u, {}, 0xFF102030u},
      {"half opacity halves every channel", 0xFF804020u, Half, 0x80402010u},
      {"premultiplied half alpha at half", 0x80402010u, Half, 0x40201008u},
      {"without per-pixel alpha the source is opaque", 0x00102030u, NoAlpha, 0xFF102030u},
      {"colour key clears its colour", 0x00112233u, Keyed, 0u},
      {"colour key keeps other colours", 0x00112234u, Keyed, 0xFF112234u},
  };
  for (const TCase& C : Cases) {
    uint32_t Out = 0xDEADBEEF;
    Presenter::TShape Shape;
    ComposeLayer({&C.Src, 1, 1, 1}, C.Blend, &Out, Shape);
    EXPECT_EQ(Out, C.Want) << C.Name;
    EXPECT_EQ(Shape.size(), C.Want >> 24 ? 1u : 0u) << C.Name;
  }
}

// Rows wide enough to be composed several pixels at a time, with runs starting and ending at every
// offset: each pixel is ScalePixel of its source, and the shape covers exactly the pixels left
// with alpha, each once.
TEST(ComposeLayer, WideRowsMatchPixelByPixel) {
  uint32_t Seed = 12345;
  auto Next = [&Seed] { return Seed = Seed * 1103515245u + 12345u, Seed >> 16; };
  for (int Width : {4, 5, 7, 8, 9, 16, 37})
    for (int Opacity : {255, 254, 128, 17, 1}) {
      const int Height = 6;
      std::vector<uint32_t> Src;
      // Runs of 1 to 9 pixels of one alpha: none, faint (vanishes at low opacity), half, full.
      while (Src.size() < static_cast<size_t>(Width * Height)) {
        const uint32_t Alpha = std::vector<uint32_t>{0, 1, 128, 255}[Next() % 4];
        for (uint32_t N = 1 + Next() % 9; N > 0; --N) {
          const uint32_t C = Next() % (Alpha + 1); // premultiplied: no channel above alpha
          Src.push_back(Alpha << 24 | C << 16 | (Alpha - C) << 8 | C / 2);
        }
      }
      Src.resize(static_cast<size_t>(Width * Height));
      std::vector<uint32_t> Dst(Src.size());
      Presenter::TShape Shape;
      TBlend B;
      B.Opacity = static_cast<uint8_t>(Opacity);
      ComposeLayer({Src.data(), Width, Width, Height}, B, Dst.data(), Shape);
      std::vector<int> Covered(Src.size(), 0);
      for (const Presenter::TShapeRect& R : Shape)
        for (int Y = R.Y; Y < R.Y + R.Height; ++Y)
          for (int X = R.X; X < R.X + R.Width; ++X)
            ++Covered[Y * Width + X];
      int WrongPixels = 0, WrongShape = 0;
      for (size_t I = 0; I < Src.size(); ++I) {
        const uint32_t Want = Opacity == 255 ? Src[I] : ScalePixel(Src[I], static_cast<uint32_t>(Opacity));
        WrongPixels += Dst[I] != Want;
        WrongShape += Covered[I] != ((Want >> 24) ? 1 : 0);
      }
      EXPECT_EQ(WrongPixels, 0) << "width " << Width << ", opacity " << Opacity;
      EXPECT_EQ(WrongShape, 0) << "width " << Width << ", opacity " << Opacity;
    }
}

// The shape alone (a fade step the server scales) is the composed layer's shape, at every opacity,
// for every alpha at every offset of a block of pixels and in a row's last pixels.
TEST(ComposeShape, IsTheComposedLayersShapeAtEveryOpacity) {
  const int Width = 259, Height = 4; // a row's tail beyond its blocks of four
  std::vector<uint32_t> Src;
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const uint32_t Alpha = static_cast<uint32_t>(X + Y) % 256;
      Src.push_back(Alpha << 24 | (Alpha / 2) << 16 | Alpha << 8 | (Alpha / 3));
    }
  for (int Opacity = 0; Opacity < 256; ++Opacity) {
    TBlend B;
    B.Opacity = static_cast<uint8_t>(Opacity);
    std::vector<uint32_t> Dst(Src.size());
    Presenter::TShape Layer, Shape;
    ComposeLayer({Src.data(), Width, Width, Height}, B, Dst.data(), Layer);
    WinApi::ComposeShape({Src.data(), Width, Width, Height}, B, Shape);
    std::vector<TRect4> L, S;
    for (const Presenter::TShapeRect& R : Layer)
      L.push_back({R.X, R.Y, R.Width, R.Height});
    for (const Presenter::TShapeRect& R : Shape)
      S.push_back({R.X, R.Y, R.Width, R.Height});
    EXPECT_EQ(S, L) << "opacity " << Opacity;
  }
}

// The least visible alpha, wherever the pixel lies: in a block of four or in a row's tail, with
// clear pixels around it, in a row of its own; 0 when nothing is visible, 255 when all is opaque.
TEST(LeastAlpha, IsTheLeastAlphaAboveZero) {
  struct TCase {
    const char* Name;
    int Width, Height;
    std::vector<std::pair<int, uint32_t>> Pixels; // index, pixel; the rest are clear
    uint8_t Expected;
  };
  const TCase Cases[] = {
      {"all clear", 9, 3, {}, 0},
      {"only opaque", 9, 3, {{0, 0xFF000000}, {13, 0xFFFFFFFF}, {26, 0xFF102030}}, 255},
      {"faint in a block", 9, 3, {{0, 0xFF000000}, {5, 0x03030303}, {12, 0x80000000}}, 3},
      {"faint in a row's tail", 9, 3, {{4, 0xFF000000}, {17, 0x02000000}}, 2},
      {"faint in the last row", 9, 3, {{0, 0x80000000}, {20, 0x01000000}}, 1},
      {"rows narrower than a block", 3, 2, {{1, 0x40000000}, {5, 0x20000000}}, 32},
      {"alpha 254 among opaque", 8, 1, {{0, 0xFF000000}, {7, 0xFE000000}}, 254},
  };
  for (const TCase& C : Cases) {
    std::vector<uint32_t> Src(static_cast<size_t>(C.Width * C.Height), 0u);
    for (const auto& [I, P] : C.Pixels)
      Src[static_cast<size_t>(I)] = P;
    EXPECT_EQ(WinApi::LeastAlpha({Src.data(), C.Width, C.Width, C.Height}), C.Expected) << C.Name;
  }
}

TEST(ComposeLayer, OpacityZeroClearsEveryPixel) {
  for (TBlend B :
       {TBlend{0, true, false, 0}, TBlend{0, false, false, 0}, TBlend{0, false, true, 0x00FFFFFF}}) {
    const std::vector<uint32_t> Src(35, 0xFF336699u);
    std::vector<uint32_t> Dst(Src.size(), 0xDEADBEEFu);
    Presenter::TShape Shape{{0, 0, 1, 1}};
    ComposeLayer({Src.data(), 7, 7, 5}, B, Dst.data(), Shape);
    EXPECT_EQ(Dst, std::vector<uint32_t>(Src.size(), 0u));
    EXPECT_TRUE(Shape.empty());
  }
}

TEST(ComposeLayer, ReadsBottomUpSourcesThroughANegativeStride) {
  const uint32_t Memory[] = {0x01010101u, 0x02020202u, 0xFFFFFFFFu, 0u}; // rows bottom first
  uint32_t Out[4];
  Presenter::TShape Shape;
  ComposeLayer({Memory + 2, -2, 2, 2}, {}, Out, Shape);
  EXPECT_EQ(Out[0], 0xFFFFFFFFu);
  EXPECT_EQ(Out[2], 0x01010101u);
  ASSERT_EQ(Shape.size(), 2u);
  EXPECT_EQ(Shape[0].Width, 1);
  EXPECT_EQ(Shape[1].Y, 1);
  EXPECT_EQ(Shape[1].Width, 2);
}

TEST(BlendFrom, FlagsChooseHowTheSourceCounts) {
  BLENDFUNCTION Blend{AC_SRC_OVER, 0, 77, AC_SRC_ALPHA};
  auto A = WinApi::BlendFrom(&Blend, ULW_ALPHA, 0);
  EXPECT_EQ(A.Opacity, 77);
  EXPECT_TRUE(A.PerPixelAlpha);
  auto O = WinApi::BlendFrom(&Blend, ULW_OPAQUE, 0);
  EXPECT_EQ(O.Opacity, 255);
  EXPECT_FALSE(O.PerPixelAlpha);
  BLENDFUNCTION Constant{AC_SRC_OVER, 0, 10, 0};
  auto C = WinApi::BlendFrom(&Constant, ULW_ALPHA | ULW_COLORKEY, 0x123456);
  EXPECT_EQ(C.Opacity, 10);
  EXPECT_FALSE(C.PerPixelAlpha);
  EXPECT_TRUE(C.ColorKey);
  EXPECT_EQ(C.Key, 0x123456u);
}

} // namespace
