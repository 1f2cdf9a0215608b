// UpdateLayeredWindow and the layered style, headless: what reaches the window and what is refused.
#include "backend_test_util.h"

#include <tuple>

namespace {

class Layered : public HeadlessTest {
protected:
  TRecordingSink Sink;
  HWND Wnd = nullptr;
  void SetUp() override {
    HeadlessTest::SetUp();
    Wnd = MakeWindow(Sink, 4, 3);
  }
  void MakeLayered() {
    ASSERT_EQ(SetWindowLongW(Wnd, GWL_EXSTYLE, GetWindowLongW(Wnd, GWL_EXSTYLE) | WS_EX_LAYERED), 0);
  }
};

TEST_F(Layered, OnlyALayeredWindowTakesFrames) {
  TDib Dib(4, 3);
  EXPECT_FALSE(Push(Wnd, Dib, 255));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  MakeLayered();
  EXPECT_TRUE(X11Testing::StateOf(Wnd).Layered);
  EXPECT_TRUE(X11Testing::LayerOf(Wnd).Shape.empty()); // nothing shows before the first frame
  EXPECT_TRUE(Push(Wnd, Dib, 255));
}

TEST_F(Layered, FrameIsTheSourceScaledByOpacityAndShapedByAlpha) {
  MakeLayered();
  TDib Dib(4, 3);
  Dib.At(1, 1) = 0xFFFF8000; // opaque orange
  Dib.At(2, 1) = 0x80402000; // half-transparent, premultiplied
  Dib.At(3, 2) = 0x01000000; // faintest alpha
  ASSERT_TRUE(Push(Wnd, Dib, 128));
  auto F = X11Testing::LayerOf(Wnd);
  ASSERT_EQ(F.Width, 4);
  EXPECT_EQ(F.Pixels[1 * 4 + 1], 0x80804000u);
  EXPECT_EQ(F.Pixels[1 * 4 + 2], 0x40201000u);
  EXPECT_EQ(F.Pixels[2 * 4 + 3], 0x01000000u); // alpha 1 at opacity 128 rounds to 1: still shown
  ASSERT_EQ(F.Shape.size(), 2u);
  EXPECT_EQ((std::vector<int>{F.Shape[0].Left, F.Shape[0].Top, F.Shape[0].Right, F.Shape[0].Bottom}),
            (std::vector<int>{1, 1, 3, 2}));
  EXPECT_EQ((std::vector<int>{F.Shape[1].Left, F.Shape[1].Top, F.Shape[1].Right, F.Shape[1].Bottom}),
            (std::vector<int>{3, 2, 4, 3}));
}

TEST_F(Layered, OpacityZeroLeavesNoShape) {
  MakeLayered();
  TDib Dib(4, 3);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 4; ++X)
      Dib.At(X, Y) = 0xFFFFFFFF;
  ASSERT_TRUE(Push(Wnd, Dib, 255));
  EXPECT_EQ(X11Testing::LayerOf(Wnd).Shape.size(), 1u);
  ASSERT_TRUE(Push(Wnd, Dib, 0));
  EXPECT_TRUE(X11Testing::LayerOf(Wnd).Shape.empty());
}

// A screen without translucency could only show a fade's opacity as darkness: every step shows
// the source at full strength, cut to its own alpha, down to opacity 0.
TEST_F(Layered, WithoutTranslucencyEveryOpacityShowsTheWholeSource) {
  X11Testing::UseHeadless({0, 0, 1600, 900}, X11Testing::TTranslucency::None);
  Wnd = MakeWindow(Sink, 4, 3);
  MakeLayered();
  TDib Dib(4, 3);
  Dib.At(1, 1) = 0xFFFF8000;
  Dib.At(2, 1) = 0x80402000;
  Dib.At(3, 2) = 0x01000000;
  const std::vector<uint32_t> Source(Dib.Bits, Dib.Bits + 12);
  for (BYTE Opacity : {255, 128, 17, 1, 0}) {
    SCOPED_TRACE(int(Opacity));
    ASSERT_TRUE(Push(Wnd, Dib, Opacity));
    auto F = X11Testing::LayerOf(Wnd);
    EXPECT_EQ(F.Pixels, Source);
    ASSERT_EQ(F.Shape.size(), 2u);
    EXPECT_EQ((std::vector<int>{F.Shape[0].Left, F.Shape[0].Top, F.Shape[0].Right, F.Shape[0].Bottom}),
              (std::vector<int>{1, 1, 3, 2}));
    EXPECT_EQ((std::vector<int>{F.Shape[1].Left, F.Shape[1].Top, F.Shape[1].Right, F.Shape[1].Bottom}),
              (std::vector<int>{3, 2, 4, 3}));
  }
}

TEST_F(Layered, DestinationAndSizeMoveAndResizeTheWindow) {
  MakeLayered();
  TDib Dib(20, 10);
  POINT Dst{100, 50};
  ASSERT_TRUE(Push(Wnd, Dib, 255, &Dst));
  auto S = X11Testing::StateOf(Wnd);
  EXPECT_EQ((std::vector<int>{S.Left, S.Top, S.Width, S.Height}), (std::vector<int>{100, 50, 20, 10}));
}

TEST_F(Layered, RefusesSourcesOutsideTheBitmap) {
  MakeLayered();
  TDib Dib(4, 3);
  BLENDFUNCTION Blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  struct TCase {
    const char* Name;
    POINT Src;
    SIZE Size;
  };
  const TCase Cases[] = {
      {"wider than the bitmap", {0, 0}, {5, 3}},
      {"offset past the right edge", {1, 0}, {4, 3}},
      {"offset past the bottom", {0, 1}, {4, 3}},
      {"negative offset", {-1, 0}, {2, 2}},
      {"empty size", {0, 0}, {0, 3}},
  };
  for (TCase C : Cases) {
    EXPECT_FALSE(UpdateLayeredWindow(Wnd, nullptr, nullptr, &C.Size, Dib.Dc, &C.Src, 0, &Blend, ULW_ALPHA))
        << C.Name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << C.Name;
  }
  POINT Src{1, 1};
  SIZE Size{3, 2};
  EXPECT_TRUE(UpdateLayeredWindow(Wnd, nullptr, nullptr, &Size, Dib.Dc, &Src, 0, &Blend, ULW_ALPHA));
  HDC NoDib = CreateCompatibleDC(nullptr); // holds only its 1x1 first bitmap
  EXPECT_FALSE(UpdateLayeredWindow(Wnd, nullptr, nullptr, &Size, NoDib, nullptr, 0, &Blend, ULW_ALPHA));
  DeleteDC(NoDib);
  EXPECT_FALSE(UpdateLayeredWindow(nullptr, nullptr, nullptr, &Size, Dib.Dc, nullptr, 0, &Blend, ULW_ALPHA));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Layered, RecorderCopiesEveryArgument) {
  MakeLayered();
  TDib Dib(4, 3);
  Dib.At(3, 2) = 0xFF123456;
  X11Testing::TRecorder Rec;
  {
    POINT Dst{7, 8}, Src{0, 0};
    SIZE Size{4, 3};
    BLENDFUNCTION Blend{AC_SRC_OVER, 0, 99, AC_SRC_ALPHA};
    UpdateLayeredWindow(Wnd, nullptr, &Dst, &Size, Dib.Dc, &Src, 0x42, &Blend, ULW_ALPHA);
    Dst.x = -1; // the record is a copy
  }
  Dib.At(3, 2) = 0;
  ASSERT_EQ(Rec.UpdateLayered.size(), 1u);
  const auto& C = Rec.UpdateLayered[0];
  EXPECT_EQ(C.Wnd, Wnd);
  EXPECT_EQ(C.SrcDC, Dib.Dc);
  ASSERT_TRUE(C.Dst && C.Size && C.SrcPoint && C.Blend);
  EXPECT_EQ(C.Dst->x, 7);
  EXPECT_EQ(C.Size->cy, 3);
  EXPECT_EQ(C.Blend->SourceConstantAlpha, 99);
  EXPECT_EQ(C.Key, 0x42u);
  EXPECT_EQ(C.Flags, DWORD(ULW_ALPHA));
  EXPECT_EQ(C.Result, TRUE);
  ASSERT_EQ(C.Pixels.size(), 12u);
  EXPECT_EQ(C.Pixels[11], 0xFF123456u);
}

TEST_F(Layered, TurningLayeredOffDropsTheFrame) {
  MakeLayered();
  TDib Dib(4, 3);
  Dib.At(0, 0) = 0xFFFFFFFF;
  Push(Wnd, Dib, 255);
  EXPECT_EQ(SetWindowLongW(Wnd, GWL_EXSTYLE, 0), LONG(WS_EX_LAYERED));
  EXPECT_FALSE(X11Testing::StateOf(Wnd).Layered);
  EXPECT_EQ(X11Testing::LayerOf(Wnd).Width, 0);
}

// Today's arithmetic, written out: each channel times Opacity/255, rounded.
uint32_t Scaled(uint32_t P, unsigned Opacity) {
  uint32_t R = 0;
  for (int Shift = 0; Shift < 32; Shift += 8)
    R |= (((P >> Shift & 0xFF) * Opacity + 127) / 255) << Shift;
  return R;
}

// What a window shows: the frame at the scale the server applies and the opacity a compositor
// applies, and which pixels its shape lets through (and takes clicks on).
struct TShown {
  std::vector<uint32_t> Pixels;
  std::vector<bool> Inside;
};

TShown Shown(const X11Testing::TLayerFrame& F) {
  TShown S;
  for (uint32_t P : F.Pixels)
    S.Pixels.push_back(Scaled(Scaled(P, F.Scale), F.Opacity));
  S.Inside.assign(F.Pixels.size(), false);
  for (const auto& R : F.Shape)
    for (int Y = R.Top; Y < R.Bottom; ++Y)
      for (int X = R.Left; X < R.Right; ++X)
        S.Inside[static_cast<size_t>(Y * F.Width + X)] = true;
  return S;
}

TShown Expected(const TDib& Dib, unsigned Opacity) {
  TShown S;
  for (int I = 0; I < Dib.Width * Dib.Height; ++I) {
    S.Pixels.push_back(Scaled(Dib.Bits[I], Opacity));
    S.Inside.push_back((S.Pixels.back() >> 24) != 0);
  }
  return S;
}

// What the screen shows of it: each pixel, or nothing outside the shape.
std::vector<uint32_t> OnScreen(const TShown& S) {
  std::vector<uint32_t> V;
  for (size_t I = 0; I < S.Pixels.size(); ++I)
    V.push_back(S.Inside[I] ? S.Pixels[I] : 0u);
  return V;
}

// A 4 x 3 picture with pixels so faint that low opacities scale them to nothing.
void PaintFaintPixels(TDib& Dib) {
  Dib.At(0, 0) = 0xFFFF8000;
  Dib.At(1, 0) = 0x80402000;
  Dib.At(2, 0) = 0x07070707; // shown from opacity 19 on
  Dib.At(3, 0) = 0x08000000; // shown from opacity 16 on
  Dib.At(0, 1) = 0x01010101; // shown from opacity 128 on
  Dib.At(3, 2) = 0xFFFFFFFF;
}

// A push of Dib at Opacity where the server scales frames: shown as the pixels scaled by it show,
// from the DIB's memory given once.
void ExpectScaledFromTheOneFrame(HWND Wnd, TDib& Dib, unsigned Opacity) {
  SCOPED_TRACE(Opacity);
  ASSERT_TRUE(Push(Wnd, Dib, static_cast<BYTE>(Opacity)));
  const auto F = X11Testing::LayerOf(Wnd);
  const TShown S = Shown(F), E = Expected(Dib, Opacity);
  EXPECT_EQ(OnScreen(S), OnScreen(E));
  EXPECT_EQ(S.Inside, E.Inside);
  EXPECT_EQ(F.FramesPresented, 1);
  EXPECT_EQ(F.Memory, Dib.Bits);
}

// Something that happens before a push of Dib at Opacity, and how many times pixels have then been
// given in all.
struct TChange {
  const char* What;
  std::function<void()> Make;
  unsigned Opacity;
  int Frames;
};

// Each change, then a push that must show what the pixels scaled by its opacity show.
void ExpectEachShownAsScalingWould(HWND Wnd, TDib& Dib, const std::vector<TChange>& Changes) {
  for (const TChange& C : Changes) {
    SCOPED_TRACE(C.What);
    C.Make();
    ASSERT_TRUE(Push(Wnd, Dib, static_cast<BYTE>(C.Opacity)));
    const auto F = X11Testing::LayerOf(Wnd);
    const TShown S = Shown(F), E = Expected(Dib, C.Opacity);
    EXPECT_EQ(OnScreen(S), OnScreen(E));
    EXPECT_EQ(S.Pixels, E.Pixels);
    EXPECT_EQ(F.FramesPresented, C.Frames);
  }
}

// With a compositor applying the window's opacity, a fade's steps send the pixels once; every step
// still shows what the pixels scaled by its opacity showed (a faint pixel the scaling leaves at 0
// shows nothing), down to nothing at 0, where the window takes no clicks. The shape stays the
// picture's own at every other step: a large picture's shape can be megabytes, too much to send
// for each step. A write to the source, another place in it, or the compositor's end sends
// pixels again.
TEST_F(Layered, OnACompositorAFadeSendsThePixelsOnceAndShowsEachStepAsScalingWould) {
  X11Testing::UseHeadless({0, 0, 1600, 900}, X11Testing::TTranslucency::Composited);
  Wnd = MakeWindow(Sink, 4, 3);
  MakeLayered();
  TDib Dib(4, 3);
  PaintFaintPixels(Dib);
  std::vector<unsigned> Fade;
  for (int Level = 0; Level <= 255; Level += 17)
    Fade.push_back(static_cast<unsigned>(Level));
  for (int Level = 238; Level >= 0; Level -= 17)
    Fade.push_back(static_cast<unsigned>(Level));
  for (unsigned Opacity : Fade) {
    SCOPED_TRACE(Opacity);
    ASSERT_TRUE(Push(Wnd, Dib, static_cast<BYTE>(Opacity)));
    const auto F = X11Testing::LayerOf(Wnd);
    const TShown S = Shown(F), E = Expected(Dib, Opacity);
    EXPECT_EQ(OnScreen(S), OnScreen(E));
    EXPECT_EQ(S.Inside, Opacity ? Expected(Dib, 255).Inside : std::vector<bool>(E.Inside.size(), false));
    EXPECT_EQ(F.FramesPresented, 1);
  }
  EXPECT_TRUE(X11Testing::LayerOf(Wnd).Shape.empty());

  ExpectEachShownAsScalingWould(Wnd, Dib,
                                {
                                    {"a step", [] {}, 128, 1},
                                    {"a write to the source", [&] { Dib.At(1, 2) = 0xFF00FF00; }, 128, 2},
                                    {"the same again", [] {}, 64, 2},
                                    {"the compositor's end", [] { X11Testing::RunCompositor(false); }, 64, 3},
                                    {"its return", [] { X11Testing::RunCompositor(true); }, 200, 4},
                                });
  EXPECT_EQ(X11Testing::LayerOf(Wnd).Opacity, 200);

  // Another place in the source is another frame.
  TDib Wide(5, 3);
  Wide.At(4, 1) = 0xFF0000FF;
  SIZE Size{4, 3};
  POINT From{1, 0};
  BLENDFUNCTION Blend{AC_SRC_OVER, 0, 100, AC_SRC_ALPHA};
  for (const auto& [X, Frames, Blue] : {std::tuple{1, 5, Scaled(0xFF0000FF, 100)}, std::tuple{0, 6, 0u}}) {
    From.x = X;
    ASSERT_TRUE(UpdateLayeredWindow(Wnd, nullptr, nullptr, &Size, Wide.Dc, &From, 0, &Blend, ULW_ALPHA));
    const auto F = X11Testing::LayerOf(Wnd);
    EXPECT_EQ(F.FramesPresented, Frames);
    EXPECT_EQ(Shown(F).Pixels[1 * 4 + 3], Blue);
  }
}

// Without a compositor, on a server that scales frames itself, a fade's steps send the pixels once
// too and keep no scaled copy: the window shows the DIB's own memory at each step's scale, cut to
// what the scaled pixels leave visible, exactly as a frame scaled here would show. A write to the
// source, or a compositor coming or going, sends the pixels again, never scaled twice.
TEST_F(Layered, WhereTheServerScalesFramesAFadeSendsThePixelsOnceAndShowsEachStepAsScalingWould) {
  X11Testing::UseHeadless({0, 0, 1600, 900}, X11Testing::TTranslucency::ServerScaled);
  Wnd = MakeWindow(Sink, 4, 3);
  MakeLayered();
  TDib Dib(4, 3);
  PaintFaintPixels(Dib);
  for (unsigned Opacity : {0u, 17u, 34u, 119u, 136u, 255u, 238u, 17u, 0u})
    ExpectScaledFromTheOneFrame(Wnd, Dib, Opacity);

  ExpectEachShownAsScalingWould(Wnd, Dib,
                                {
                                    {"a step", [] {}, 128, 1},
                                    {"a write to the source", [&] { Dib.At(1, 2) = 0xFF00FF00; }, 128, 2},
                                    {"the same again", [] {}, 64, 2},
                                    {"a compositor's start", [] { X11Testing::RunCompositor(true); }, 64, 3},
                                    {"its end", [] { X11Testing::RunCompositor(false); }, 200, 4},
                                    {"a step after it", [] {}, 100, 4},
                                });
  const auto F = X11Testing::LayerOf(Wnd);
  EXPECT_EQ(F.Opacity, 255);
  EXPECT_EQ(F.Scale, 100);
}

// A fade that starts from the picture at full opacity, as the program's does, where the server
// scales the frames: each step is cut to what its scaled pixels leave visible, whether the picture
// has faint pixels that low opacities scale away or only opaque and clear ones.
TEST_F(Layered, WhereTheServerScalesFramesAFadeFromFullOpacityIsCutAsScalingWould) {
  const std::function<void(TDib&)> Pictures[] = {PaintFaintPixels, [](TDib& Dib) {
                                                   Dib.At(0, 0) = 0xFFFF8000;
                                                   Dib.At(1, 0) = 0xFF402000;
                                                   Dib.At(3, 2) = 0xFFFFFFFF;
                                                 }};
  for (const auto& Paint : Pictures) {
    X11Testing::UseHeadless({0, 0, 1600, 900}, X11Testing::TTranslucency::ServerScaled);
    Wnd = MakeWindow(Sink, 4, 3);
    MakeLayered();
    TDib Dib(4, 3);
    Paint(Dib);
    for (unsigned Opacity : {255u, 0u, 1u, 17u, 34u, 119u, 128u, 136u, 255u, 238u, 17u, 0u})
      ExpectScaledFromTheOneFrame(Wnd, Dib, Opacity);
  }
}

// Where a window reads its frame from. At full opacity the whole of a top-down DIB pushed with
// per-pixel alpha and no colour key is the frame itself, shown from the DIB's own memory (also
// every step of a fade on a compositor, which applies the opacity, and on a screen that shows no
// translucency); any other frame is a buffer of the window's own holding what the DIB's pixels
// become. Each case follows a push at opacity 128, so the window may have a buffer to give up.
TEST_F(Layered, AFrameEqualToTheDibIsShownFromTheDibsOwnMemory) {
  using X11Testing::TTranslucency;
  const auto Same = [](uint32_t P) { return P; };
  const auto Half = [](uint32_t P) { return Scaled(P, 128); };
  const auto Nothing = [](uint32_t) { return 0u; };
  const auto Opaque = [](uint32_t P) { return P | 0xFF000000u; };
  const auto Keyed = [](uint32_t P) { return (P & 0xFFFFFF) == 0x123456 ? 0u : P; }; // the key below
  constexpr DWORD Key = ULW_ALPHA | ULW_COLORKEY;
  struct TCase {
    const char* Name;
    TTranslucency Screen;
    BYTE Opacity;
    bool FromDib;
    std::function<uint32_t(uint32_t)> Becomes;
    bool TopDown = true;
    POINT Src{0, 0};
    SIZE Size{4, 3};
    DWORD Flags = ULW_ALPHA;
  };
  const TCase Cases[] = {
      {"full opacity", TTranslucency::Shown, 255, true, Same},
      {"a step of a fade", TTranslucency::Shown, 128, false, Half},
      {"opacity 0", TTranslucency::Shown, 0, false, Nothing},
      {"a step of a fade on a compositor", TTranslucency::Composited, 128, true, Same},
      {"a step of a fade the server scales", TTranslucency::ServerScaled, 128, true, Same},
      {"opacity 0 the server would scale", TTranslucency::ServerScaled, 0, true, Same},
      {"a screen without translucency", TTranslucency::None, 17, true, Same},
      {"a bottom-up DIB", TTranslucency::Shown, 255, false, Same, false},
      {"a part of the DIB", TTranslucency::Shown, 255, false, Same, true, {1, 1}, {3, 2}},
      {"no per-pixel alpha", TTranslucency::Shown, 255, false, Opaque, true, {0, 0}, {4, 3}, ULW_OPAQUE},
      {"a colour key", TTranslucency::Shown, 255, false, Keyed, true, {0, 0}, {4, 3}, Key},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    X11Testing::UseHeadless({0, 0, 1600, 900}, C.Screen);
    Wnd = MakeWindow(Sink, 4, 3);
    MakeLayered();
    TDib Dib(4, 3, C.TopDown);
    Dib.At(0, 0) = 0xFF123456;
    Dib.At(1, 1) = 0x80402000;
    Dib.At(2, 1) = 0x01000000;
    Dib.At(3, 2) = 0xFFFFFFFF;
    ASSERT_TRUE(Push(Wnd, Dib, 128));
    BLENDFUNCTION Blend{AC_SRC_OVER, 0, C.Opacity, AC_SRC_ALPHA};
    POINT Src = C.Src;
    SIZE Size = C.Size;
    ASSERT_TRUE(UpdateLayeredWindow(Wnd, nullptr, nullptr, &Size, Dib.Dc, &Src, 0x00563412, &Blend, C.Flags));
    const auto F = X11Testing::LayerOf(Wnd);
    EXPECT_EQ(F.Memory == Dib.Bits, C.FromDib);
    std::vector<uint32_t> Expected;
    for (int Y = 0; Y < C.Size.cy; ++Y)
      for (int X = 0; X < C.Size.cx; ++X)
        Expected.push_back(C.Becomes(Dib.At(C.Src.x + X, C.Src.y + Y)));
    EXPECT_EQ(F.Pixels, Expected);
    EXPECT_EQ(F.Opacity, C.Screen == TTranslucency::Composited ? C.Opacity : 255);
    EXPECT_EQ(F.Scale, C.Screen == TTranslucency::ServerScaled ? C.Opacity : 255);
  }
}

} // namespace
