// The layered splash against the backend's recording seams: what is pushed, when, and in what order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "pictures.h"
#include "se_controls.h"
#include "x11_testing.h"

namespace {

// A clock that moves one millisecond per reading, remembering the reading behind each push. Held
// steps, when given, come first: the clock stays at each step's tick for that many readings.
struct TFakeClock {
  struct THeld {
    uint64_t Tick;
    int Readings;
  };
  static inline uint64_t Now = 0;
  static inline uint64_t Reads = 0;
  static inline X11Testing::TRecorder* Recorder = nullptr;
  static inline std::vector<uint32_t> PushTicks; // the reading taken just before each push
  static inline size_t SeenPushes = 0;
  static inline uint32_t LastReading = 0;
  static inline std::vector<THeld> Held;
  static inline size_t TimerCallsAtFirstRead = 0; // timer calls recorded when the clock was first read

  static uint64_t Read() {
    if (Recorder && Recorder->UpdateLayered.size() != SeenPushes) {
      for (size_t I = SeenPushes; I < Recorder->UpdateLayered.size(); ++I)
        PushTicks.push_back(LastReading);
      SeenPushes = Recorder->UpdateLayered.size();
    }
    if (Reads == 0 && Recorder)
      TimerCallsAtFirstRead = Recorder->Timers.size();
    if (++Reads > 10'000'000)
      throw std::runtime_error("the fade never finished");
    if (!Held.empty()) {
      Now = Held.front().Tick;
      if (--Held.front().Readings == 0)
        Held.erase(Held.begin());
    } else {
      ++Now;
    }
    LastReading = static_cast<uint32_t>(Now);
    return Now;
  }
  static void Start(uint64_t At, X11Testing::TRecorder* R, std::vector<THeld> Steps = {}) {
    Now = At;
    Reads = 0;
    Recorder = R;
    PushTicks.clear();
    SeenPushes = R ? R->UpdateLayered.size() : 0;
    Held = std::move(Steps);
    TimerCallsAtFirstRead = 0;
    X11Testing::SetTickSource(&Read);
  }
  static void Stop() {
    X11Testing::SetTickSource(nullptr);
    Recorder = nullptr;
  }
};

class TTestForm : public TForm {
  SPLASH_CLASS(TTestForm)
public:
  using TForm::TForm;
};

class SplashTest : public ::testing::Test {
protected:
  // What the screen shows of a layered window's translucency.
  virtual X11Testing::TTranslucency Translucency() const { return X11Testing::TTranslucency::Shown; }

  void SetUp() override {
    X11Testing::UseHeadless({0, 0, 1280, 1024}, Translucency());
    TseLayeredSplashForm::RegisterClasses();
    Form = std::make_unique<TTestForm>(nullptr);
    Form->SetBounds(40, 50, 412, 182);
    // Sits under the hook, so it sees what the hook passes on and when.
    Form->SetWindowProc([this, Own = Form->WindowProc()](TMessage& M) {
      if (M.Msg == WM_SHOWWINDOW)
        PassedOn.push_back({M.WParam, Recorder ? Recorder->UpdateLayered.size() : 0});
      if ((M.Msg == WM_SHOWWINDOW || M.Msg == WM_TIMER) && Recorder)
        Reached.push_back({M.Msg, Recorder->UpdateLayered.size(), Recorder->Timers.size()});
      Own(M);
    });
    Storage = new TsePngImageStorage(Form.get());
    Storage->SetName("Storage1");
    auto* Item = static_cast<TsePngStorageImageItem*>(Storage->PngImages()->Add());
    // A 7 x 5 picture: an opaque block on a transparent background.
    MakeRgba(
        *Item->PngImage(), 7, 5, [](int X, int Y) { return static_cast<uint32_t>(0x102030 + X + Y * 16); },
        [](int X, int Y) { return static_cast<uint8_t>(X >= 2 && X <= 4 && Y >= 1 && Y <= 3 ? 255 : 0); });
  }
  void TearDown() override {
    TFakeClock::Stop();
    Recorder.reset();
    Form.reset();
  }

  TseLayeredSplashForm* MakeSplash(bool ShowAnim = true, bool HideAnim = true, int Index = 0) {
    auto* S = new TseLayeredSplashForm(Form.get());
    S->SetOnShowAnimation(ShowAnim);
    S->SetOnHideAnimation(HideAnim);
    S->SetPngImageStorage(Storage);
    S->SetPngImageIndex(Index);
    S->Loaded();
    return S;
  }

  void StartRecording(uint64_t ClockAt = 1'000'000, std::vector<TFakeClock::THeld> Held = {}) {
    Recorder.reset(); // one recorder at a time
    Recorder = std::make_unique<X11Testing::TRecorder>();
    TFakeClock::Start(ClockAt, Recorder.get(), std::move(Held));
  }

  std::vector<int> Opacities(size_t From = 0) const {
    std::vector<int> R;
    for (size_t I = From; I < Recorder->UpdateLayered.size(); ++I)
      R.push_back(Recorder->UpdateLayered[I].Blend ? Recorder->UpdateLayered[I].Blend->SourceConstantAlpha
                                                   : -1);
    return R;
  }

  // Since the show: its opacity 0, then the fade-in 17 to 255, its steps more than 5 ms apart by
  // the tick count.
  void ExpectShowThenFadeIn() {
    std::vector<int> Expected{0};
    for (int V : Ramp(0, 17))
      Expected.push_back(V);
    EXPECT_EQ(Opacities(), Expected);
    GetTickCount(); // lets the clock note the last push
    ASSERT_EQ(TFakeClock::PushTicks.size(), 16u);
    for (size_t I = 2; I < TFakeClock::PushTicks.size(); ++I)
      EXPECT_GT(static_cast<uint32_t>(TFakeClock::PushTicks[I] - TFakeClock::PushTicks[I - 1]), 5u) << I;
  }

  // Runs the message loop until the splash's timer has been handled (or gives up).
  void PumpUntilKillTimer() {
    for (int I = 0; I < 2000; ++I) {
      for (const auto& T : Recorder->Timers)
        if (!T.Set)
          return;
      Platform::ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the timer never fired";
  }

  static std::vector<int> Ramp(int From, int Step) {
    std::vector<int> R;
    for (int I = 1; I <= 15; ++I)
      R.push_back(From + Step * I);
    return R;
  }

  std::unique_ptr<TTestForm> Form;
  TsePngImageStorage* Storage = nullptr;
  std::unique_ptr<X11Testing::TRecorder> Recorder;
  std::vector<std::pair<uintptr_t, size_t>> PassedOn; // WParam, pushes seen by then
  // A show or timer message that reached the form's own handler, with the calls recorded by then.
  struct TReached {
    uint32_t Msg;
    size_t Pushes, TimerCalls;
    bool operator==(const TReached&) const = default;
  };
  std::vector<TReached> Reached;
};

TEST_F(SplashTest, AttachingMakesTheFormABorderlessLayeredWindow) {
  Form->SetBorderStyle(bsSizeable);
  Form->SetAutoScroll(true);
  MakeSplash();
  EXPECT_EQ(Form->BorderStyle(), bsNone);
  EXPECT_FALSE(Form->AutoScroll());
  EXPECT_FALSE(Form->AutoSize());
  EXPECT_TRUE(Form->HandleAllocated());
  EXPECT_TRUE(GetWindowLongW(Form->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(X11Testing::StateOf(Form->Handle()).Layered);
}

TEST_F(SplashTest, LoadedSizesTheFormToThePictureAndPushesItOpaque) {
  StartRecording();
  TseLayeredSplashForm* S = MakeSplash();
  EXPECT_EQ(Form->Width(), 7);
  EXPECT_EQ(Form->Height(), 5);
  EXPECT_EQ(Form->Left(), 40); // position kept
  ASSERT_EQ(Opacities(), std::vector<int>{255});
  const X11Testing::TUpdateLayeredCall& C = Recorder->UpdateLayered[0];
  EXPECT_EQ(C.Wnd, Form->Handle());
  EXPECT_EQ(C.DstDC, nullptr);
  ASSERT_TRUE(C.Dst && C.Size && C.SrcPoint && C.Blend);
  EXPECT_EQ(C.Dst->x, 40);
  EXPECT_EQ(C.Dst->y, 50);
  EXPECT_EQ(C.Size->cx, 7);
  EXPECT_EQ(C.Size->cy, 5);
  EXPECT_EQ(C.SrcDC, S->GetBuffer()->DC());
  EXPECT_EQ(C.SrcPoint->x, 0);
  EXPECT_EQ(C.SrcPoint->y, 0);
  EXPECT_EQ(C.Key, 0u);
  EXPECT_EQ(C.Blend->BlendOp, AC_SRC_OVER);
  EXPECT_EQ(C.Blend->BlendFlags, 0);
  EXPECT_EQ(C.Blend->AlphaFormat, AC_SRC_ALPHA);
  EXPECT_EQ(C.Flags, static_cast<DWORD>(ULW_ALPHA));
  EXPECT_TRUE(S->GetBuffer()->AlphaBlend());
  // Colour limited to alpha: transparent pixels are all zero, opaque ones keep their colour.
  EXPECT_EQ(C.Pixels[0], 0u);
  ASSERT_EQ(C.Pixels.size(), 35u);
  EXPECT_EQ(C.Pixels[1 * 7 + 2], 0xFF422010u); // 0x00BBGGRR 0x102042 as 0xAARRGGBB
}

TEST_F(SplashTest, ShowGoesTransparentFirstThenFadesInOnTheTimer) {
  MakeSplash();
  StartRecording();
  Form->Show();
  // Transparent before the show is passed on, then the one-shot timer.
  ASSERT_EQ(Opacities(), std::vector<int>{0});
  ASSERT_EQ(PassedOn.size(), 1u);
  EXPECT_EQ(PassedOn[0], (std::pair<uintptr_t, size_t>{1, 1}));
  ASSERT_EQ(Recorder->Timers.size(), 1u);
  EXPECT_TRUE(Recorder->Timers[0].Set);
  EXPECT_EQ(Recorder->Timers[0].Wnd, Form->Handle());
  EXPECT_EQ(Recorder->Timers[0].Id, 1u);
  EXPECT_EQ(Recorder->Timers[0].Elapse, 1u);
  EXPECT_EQ(Recorder->Timers[0].Proc, nullptr);

  PumpUntilKillTimer();
  EXPECT_EQ(Recorder->Timers.back().Id, 1u);
  ExpectShowThenFadeIn();
}

TEST_F(SplashTest, HideFadesOutBeforeTheHideIsPassedOn) {
  MakeSplash();
  Form->Show();
  StartRecording();
  PassedOn.clear();
  Form->Hide();
  EXPECT_EQ(Opacities(), Ramp(255, -17));
  ASSERT_EQ(PassedOn.size(), 1u);
  EXPECT_EQ(PassedOn[0], (std::pair<uintptr_t, size_t>{0, 15}));
}

TEST_F(SplashTest, AnimationsSwitchedOff) {
  MakeSplash(false, false);
  StartRecording();
  Form->Show();
  EXPECT_TRUE(Recorder->UpdateLayered.empty()); // the content stays at full opacity
  EXPECT_TRUE(Recorder->Timers.empty());
  Form->Hide();
  EXPECT_TRUE(Recorder->UpdateLayered.empty());
  EXPECT_EQ(PassedOn.size(), 2u);
}

TEST_F(SplashTest, HidingAWindowNotMarkedVisibleRunsNoFade) {
  TseLayeredSplashForm* S = MakeSplash();
  StartRecording();
  TMessage M;
  M.Msg = WM_SHOWWINDOW;
  M.WParam = 0;
  Form->WindowProc()(M);
  EXPECT_TRUE(Recorder->UpdateLayered.empty());
  EXPECT_EQ(PassedOn.size(), 1u);
  EXPECT_FALSE(S->FormVisible());
}

TEST_F(SplashTest, EveryTimerMessageRunsAWholeFadeIn) {
  MakeSplash();
  StartRecording();
  for (UINT_PTR Id : {UINT_PTR{7}, UINT_PTR{1}}) {
    size_t From = Recorder->UpdateLayered.size();
    TMessage M;
    M.Msg = WM_TIMER;
    M.WParam = Id;
    Form->WindowProc()(M);
    EXPECT_EQ(Opacities(From), Ramp(0, 17)) << "timer " << Id;
    ASSERT_FALSE(Recorder->Timers.empty());
    EXPECT_FALSE(Recorder->Timers.back().Set);
    EXPECT_EQ(Recorder->Timers.back().Id, 1u); // always its own timer that is stopped
  }
}

TEST_F(SplashTest, ShowIsPassedOnTransparentAndOnlyThenIsTheTimerSet) {
  MakeSplash();
  StartRecording();
  Form->Show();
  ASSERT_EQ(Reached.size(), 1u);
  EXPECT_EQ(Reached[0], (TReached{WM_SHOWWINDOW, 1, 0})); // opacity 0 pushed, no timer yet
  ASSERT_EQ(Recorder->Timers.size(), 1u);
  EXPECT_TRUE(Recorder->Timers[0].Set);
}

TEST_F(SplashTest, TimerMessageStopsTheTimerThenFadesInThenPassesItOn) {
  MakeSplash();
  StartRecording();
  TMessage M;
  M.Msg = WM_TIMER;
  M.WParam = 1;
  Form->WindowProc()(M);
  EXPECT_EQ(TFakeClock::TimerCallsAtFirstRead, 1u) << "the fade began before the timer was stopped";
  ASSERT_EQ(Reached.size(), 1u);
  EXPECT_EQ(Reached[0], (TReached{WM_TIMER, 15, 1})); // the whole fade-in before the message goes on
}

// The clock held at chosen ticks: the first step comes at the first reading whatever the tick
// count, a gap of exactly 5 ms waits and one of 6 ms steps.
TEST_F(SplashTest, FirstStepComesAtOnceAndLaterOnesMoreThan5MsApart) {
  struct TCase {
    const char* Fade;
    bool Hide;
  };
  for (const TCase& C : {TCase{"fade-in", false}, TCase{"fade-out", true}}) {
    SCOPED_TRACE(C.Fade);
    SetUp();
    MakeSplash();
    if (C.Hide)
      Form->Show();
    StartRecording(0, {{700'000, 50}, {700'005, 50}, {700'006, 50}, {700'011, 50}, {700'012, 50}});
    if (C.Hide) {
      Form->Hide();
    } else {
      TMessage M;
      M.Msg = WM_TIMER;
      Form->WindowProc()(M);
    }
    GetTickCount(); // lets the clock note the last push
    ASSERT_EQ(TFakeClock::PushTicks.size(), 15u);
    EXPECT_EQ(std::vector<uint32_t>(TFakeClock::PushTicks.begin(), TFakeClock::PushTicks.begin() + 3),
              (std::vector<uint32_t>{700'000, 700'006, 700'012}));
    TearDown();
  }
}

// A screen without translucency (no alpha channel to show it with).
class OpaqueScreenSplashTest : public SplashTest {
protected:
  X11Testing::TTranslucency Translucency() const override { return X11Testing::TTranslucency::None; }
  static std::vector<int> ShapeOf(const X11Testing::TLayerFrame& F) {
    std::vector<int> R;
    for (const Platform::TRect& Rect : F.Shape)
      R.insert(R.end(), {Rect.Left, Rect.Top, Rect.Right, Rect.Bottom});
    return R;
  }
};

// The fades keep their timer, steps and timing, and every step shows the picture as pushed at
// full opacity: not darkened, and whole even at opacity 0.
TEST_F(OpaqueScreenSplashTest, FadesKeepTheirStepsAndShowThePictureWholeThroughout) {
  MakeSplash();
  const X11Testing::TLayerFrame Whole = X11Testing::LayerOf(Form->Handle());
  ASSERT_EQ(ShapeOf(Whole), (std::vector<int>{2, 1, 5, 4}));
  ASSERT_EQ(Whole.Pixels[1 * 7 + 2], 0xFF422010u);
  auto ExpectWhole = [&](const char* When) {
    const X11Testing::TLayerFrame F = X11Testing::LayerOf(Form->Handle());
    EXPECT_EQ(F.Pixels, Whole.Pixels) << When;
    EXPECT_EQ(ShapeOf(F), ShapeOf(Whole)) << When;
  };

  StartRecording();
  Form->Show();
  ASSERT_EQ(Opacities(), std::vector<int>{0});
  ExpectWhole("at the fade-in's opacity 0");
  ASSERT_EQ(Recorder->Timers.size(), 1u);
  EXPECT_EQ(Recorder->Timers[0].Elapse, 1u);
  PumpUntilKillTimer();
  ExpectShowThenFadeIn();
  ExpectWhole("after the fade-in");

  StartRecording();
  Form->Hide();
  EXPECT_EQ(Opacities(), Ramp(255, -17));
  ExpectWhole("at the fade-out's opacity 0");
}

TEST_F(SplashTest, FadesSurviveTheTickCountWrapping) {
  MakeSplash();
  StartRecording((uint64_t{1} << 32) - 20);
  Form->Show();
  PumpUntilKillTimer();
  EXPECT_EQ(Opacities().size(), 16u);
  StartRecording((uint64_t{3} << 32) - 40);
  Form->Hide();
  EXPECT_EQ(Opacities(), Ramp(255, -17));
}

TEST_F(SplashTest, WithoutAUsablePictureNothingIsPushedButTheFadesStillWait) {
  struct TCase {
    const char* What;
    bool Storage;
    int Index;
    bool EmptyPicture;
  };
  const TCase Cases[] = {{"no storage", false, 0, false},
                         {"index -1", true, -1, false},
                         {"index past the end", true, 1, false},
                         {"empty picture", true, 0, true}};
  for (const TCase& C : Cases) {
    SetUp();
    if (C.EmptyPicture)
      Storage->PngImages()->GetItem(0)->PngImage()->Clear();
    StartRecording();
    auto* S = new TseLayeredSplashForm(Form.get());
    S->SetOnShowAnimation(true);
    S->SetOnHideAnimation(true);
    if (C.Storage)
      S->SetPngImageStorage(Storage);
    S->SetPngImageIndex(C.Index);
    S->Loaded();
    EXPECT_TRUE(S->GetBuffer()->Empty()) << C.What;
    EXPECT_EQ(Form->Width(), 412) << C.What;
    TMessage M;
    M.Msg = WM_TIMER;
    uint64_t Before = TFakeClock::Now;
    Form->WindowProc()(M);
    EXPECT_GE(TFakeClock::Now - Before, 15u * 6) << C.What << ": the fade-in did not wait its steps";
    Before = TFakeClock::Now;
    Form->Show();
    Form->Hide();
    EXPECT_GE(TFakeClock::Now - Before, 15u * 6) << C.What << ": the fade-out did not wait its steps";
    EXPECT_TRUE(Recorder->UpdateLayered.empty()) << C.What;
    TearDown();
  }
}

TEST_F(SplashTest, FreeingTheStorageClearsTheReference) {
  TseLayeredSplashForm* S = MakeSplash();
  delete Storage; // same owner: the removal notice reaches the splash
  EXPECT_EQ(S->PngImageStorage(), nullptr);

  // A storage with another owner, set from code, is also forgotten when it goes.
  auto* Other = new TsePngImageStorage(nullptr);
  S->SetPngImageStorage(Other);
  delete Other;
  EXPECT_EQ(S->PngImageStorage(), nullptr);

  // And when the splash goes first, the storage keeps no stale link to it.
  auto* Third = new TsePngImageStorage(nullptr);
  S->SetPngImageStorage(Third);
  delete S;
  delete Third;
}

TEST_F(SplashTest, DestroyGivesTheFormItsHandlerBack) {
  TseLayeredSplashForm* S = MakeSplash();
  Form->Show();
  delete S;
  StartRecording();
  Form->Hide(); // no fade: the hook is gone
  EXPECT_TRUE(Recorder->UpdateLayered.empty());
  EXPECT_EQ(PassedOn.back().first, 0u);
}

TEST_F(SplashTest, FormDestructionHidesThroughTheHookWhileTheComponentsLive) {
  MakeSplash();
  Form->Show();
  StartRecording();
  Form.reset();
  EXPECT_EQ(Opacities(), Ramp(255, -17));
}

TEST_F(SplashTest, AnOwnerThatIsNotAFormIsAnInvalidCast) {
  TComponent NotAForm(nullptr);
  EXPECT_THROW(new TseLayeredSplashForm(&NotAForm), EInvalidCast);
  EXPECT_EQ(NotAForm.ComponentCount(), 0); // nothing left behind
  TseLayeredSplashForm Loose(nullptr);     // no owner: no form, nothing to do
  EXPECT_EQ(Loose.Form(), nullptr);
  Loose.Loaded();
}

TEST(PngToBufferTest, PicturesWithoutAlphaAreOpaqueExceptTheirTransparentColour) {
  X11Testing::UseHeadless();
  TsePngImage P;
  P.CreateBlank(2, 8, 3, 1);
  P.SetPixel(0, 0, 0x0000FF);
  P.SetPixel(1, 0, 0x00FF00);
  P.SetPixel(2, 0, 0xFF0000);
  TseBitmap B;
  PngToBuffer(&B, &P);
  EXPECT_EQ(B.GetPixelPtr(0, 0)[2], 255);
  for (int X = 0; X < 3; ++X)
    EXPECT_EQ(B.GetPixelPtr(X, 0)[3], 255);
  P.SetTransparentColor(0x00FF00);
  PngToBuffer(&B, &P);
  EXPECT_EQ(B.GetPixelPtr(0, 0)[3], 255);
  EXPECT_EQ(B.GetPixelPtr(1, 0)[3], 0);
  EXPECT_EQ(B.GetPixelPtr(1, 0)[1], 0); // colour limited to the zero alpha
  EXPECT_EQ(B.GetPixelPtr(2, 0)[0], 255);
}

// Without an alpha channel the tRNS chunk shapes the picture: each palette entry has its own alpha,
// and the key colour of a grey or RGB picture is matched at the full sample depth.
TEST(PngToBufferTest, PicturesWithoutAnAlphaChannelKeepTheirTrnsTransparency) {
  X11Testing::UseHeadless();
  struct TCase {
    const char* Name;
    int ColorType, BitDepth;
    bool SharedColour;           // palette: entry 2 opaque in the colour of the clear entry 1
    std::vector<uint8_t> Alphas; // expected, one per pixel of the one-row picture
  };
  const TCase Cases[] = {
      {"palette with graded alphas", 3, 8, false, {255, 0, 128, 37}},
      {"palette whose clear entry shares an opaque entry's colour", 3, 8, true, {255, 0, 255, 255}},
      {"grey 16 keyed, a pixel differing in the low byte only", 0, 16, false, {0, 255, 255, 255}},
      {"RGB 16 keyed, a pixel differing in the low byte only", 2, 16, false, {0, 255, 255, 255}},
  };
  constexpr uint32_t Key = 0x3456AB;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TsePngImage P;
    P.CreateBlank(C.ColorType, C.BitDepth, 4, 1);
    uint8_t* Row = P.Scanline(0);
    if (C.ColorType == 3) {
      for (int X = 0; X < 4; ++X)
        Row[X] = static_cast<uint8_t>(X); // entry X of the grey ramp
      P.SetPaletteAlpha(1, 0);
      if (C.SharedColour) {
        P.SetPaletteColor(2, P.PaletteColor(1));
      } else {
        P.SetPaletteAlpha(2, 128);
        P.SetPaletteAlpha(3, 37);
      }
    } else {
      for (int X = 0; X < 3; ++X)
        P.SetPixel(X, 0, Key);
      P.SetPixel(3, 0, 0x202020);
      P.SetTransparentColor(Key);
      const size_t PixelBytes = C.ColorType == 2 ? 6 : 2;
      Row[2 * PixelBytes - 1] ^= 0x01; // pixel 1: the key's colour at 8 bits, not at 16
      Row[3 * PixelBytes - 2] ^= 0x01; // pixel 2: its last sample's high byte differs
    }
    TseBitmap B;
    PngToBuffer(&B, &P);
    for (int X = 0; X < 4; ++X) {
      const uint8_t* Got = B.GetPixelPtr(X, 0);
      EXPECT_EQ(Got[3], C.Alphas[X]) << "pixel " << X;
      for (int I = 0; I < 3; ++I)
        EXPECT_LE(Got[I], Got[3]) << "pixel " << X << " byte " << I;
    }
  }
}

// The colour a pixel of straight alpha has once premultiplied, rounded to nearest.
uint8_t Premultiplied(uint8_t Colour, uint8_t Alpha) {
  return static_cast<uint8_t>(std::lround(Colour * Alpha / 255.0));
}

// Whatever way the picture stores its pixels (8-bit RGB rows are read in place, the others pixel
// by pixel), the buffer holds blue, green, red premultiplied by alpha, then alpha.
TEST(PngToBufferTest, BufferIsPremultipliedByAlphaInEveryPictureFormat) {
  X11Testing::UseHeadless();
  struct TCase {
    const char* Name;
    int ColorType, BitDepth;
    bool Keyed;
  };
  const TCase Cases[] = {{"RGBA 8", 6, 8, false},       {"RGB 8", 2, 8, false},
                         {"RGB 8 keyed", 2, 8, true},   {"RGBA 16", 6, 16, false},
                         {"RGB 16 keyed", 2, 16, true}, {"grey alpha 8", 4, 8, false}};
  constexpr int W = 7, H = 3;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TsePngImage P;
    P.CreateBlank(C.ColorType, C.BitDepth, W, H);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        // Channels that differ from each other and from pixel to pixel, so a swap or shift shows.
        P.SetPixel(X, Y, ((0x123456u * (X + 1)) ^ (0x9E3779u * (Y + 1))) & 0xFFFFFFu);
        if (uint8_t* Alpha = P.AlphaScanline(Y))
          Alpha[X] = static_cast<uint8_t>(40 * X + 90 * Y);
      }
    if (C.Keyed)
      P.SetTransparentColor(P.GetPixel(2, 1));
    TseBitmap B;
    PngToBuffer(&B, &P);
    ASSERT_EQ(B.Width(), W);
    ASSERT_EQ(B.Height(), H);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        const uint32_t Colour = P.GetPixel(X, Y);
        const uint8_t A = P.GetAlpha(X, Y);
        const uint8_t* Got = B.GetPixelPtr(X, Y);
        const uint8_t Want[4] = {Premultiplied(static_cast<uint8_t>(Colour >> 16), A),
                                 Premultiplied(static_cast<uint8_t>(Colour >> 8), A),
                                 Premultiplied(static_cast<uint8_t>(Colour), A), A};
        for (int I = 0; I < 4; ++I)
          EXPECT_EQ(Got[I], Want[I]) << "pixel " << X << "," << Y << " byte " << I;
      }
  }
}

// Every colour against every alpha, each channel rounded to nearest (an anti-aliased edge of
// (200,100,50) at alpha 80 is (63,31,16), where limiting to alpha gave (80,80,50)); the last row,
// all opaque, and the first, all clear, are what the built-in picture holds.
TEST(PngToBufferTest, EveryColourTimesEveryAlphaIsRoundedToNearest) {
  X11Testing::UseHeadless();
  TsePngImage P;
  MakeRgba(
      P, 256, 256, [](int X, int) { return static_cast<uint32_t>(X | (255 - X) << 8 | (X ^ 0x5A) << 16); },
      [](int, int Y) { return static_cast<uint8_t>(Y); });
  TseBitmap B;
  PngToBuffer(&B, &P);
  int Wrong = 0;
  for (int A = 0; A < 256; ++A)
    for (int C = 0; C < 256; ++C) {
      const uint8_t* Got = B.GetPixelPtr(C, A);
      const uint8_t Want[4] = {Premultiplied(static_cast<uint8_t>(C ^ 0x5A), static_cast<uint8_t>(A)),
                               Premultiplied(static_cast<uint8_t>(255 - C), static_cast<uint8_t>(A)),
                               Premultiplied(static_cast<uint8_t>(C), static_cast<uint8_t>(A)),
                               static_cast<uint8_t>(A)};
      for (int I = 0; I < 4; ++I)
        if (Got[I] != Want[I] && ++Wrong <= 5)
          ADD_FAILURE() << "colour " << C << " alpha " << A << " byte " << I << ": " << int(Got[I])
                        << " where " << int(Want[I]) << " is right";
    }
  EXPECT_EQ(Wrong, 0);
}

} // namespace
