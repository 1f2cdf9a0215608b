// The layered splash against the backend's recording seams: what is pushed, when, and in what order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "pictures.h"
#include "se_controls.h"
#include "x11_testing.h"

namespace {

// A clock that moves one millisecond per reading, remembering the reading behind each push.
struct TFakeClock {
  static inline uint64_t Now = 0;
  static inline uint64_t Reads = 0;
  static inline X11Testing::TRecorder* Recorder = nullptr;
  static inline std::vector<uint32_t> PushTicks; // the reading taken just before each push
  static inline size_t SeenPushes = 0;
  static inline uint32_t LastReading = 0;

  static uint64_t Read() {
    if (Recorder && Recorder->UpdateLayered.size() != SeenPushes) {
      for (size_t I = SeenPushes; I < Recorder->UpdateLayered.size(); ++I)
        PushTicks.push_back(LastReading);
      SeenPushes = Recorder->UpdateLayered.size();
    }
    if (++Reads > 10'000'000)
      throw std::runtime_error("the fade never finished");
    ++Now;
    LastReading = static_cast<uint32_t>(Now);
    return Now;
  }
  static void Start(uint64_t At, X11Testing::TRecorder* R) {
    Now = At;
    Reads = 0;
    Recorder = R;
    PushTicks.clear();
    SeenPushes = R ? R->UpdateLayered.size() : 0;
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
  void SetUp() override {
    X11Testing::UseHeadless({0, 0, 1280, 1024});
    TseLayeredSplashForm::RegisterClasses();
    Form = std::make_unique<TTestForm>(nullptr);
    Form->SetBounds(40, 50, 412, 182);
    // Sits under the hook, so it sees what the hook passes on and when.
    Form->SetWindowProc([this, Own = Form->WindowProc()](TMessage& M) {
      if (M.Msg == WM_SHOWWINDOW)
        PassedOn.push_back({M.WParam, Recorder ? Recorder->UpdateLayered.size() : 0});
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

  void StartRecording(uint64_t ClockAt = 1'000'000) {
    Recorder.reset(); // one recorder at a time
    Recorder = std::make_unique<X11Testing::TRecorder>();
    TFakeClock::Start(ClockAt, Recorder.get());
  }

  std::vector<int> Opacities(size_t From = 0) const {
    std::vector<int> R;
    for (size_t I = From; I < Recorder->UpdateLayered.size(); ++I)
      R.push_back(Recorder->UpdateLayered[I].Blend ? Recorder->UpdateLayered[I].Blend->SourceConstantAlpha
                                                   : -1);
    return R;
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
  std::vector<int> Expected{0};
  for (int V : Ramp(0, 17))
    Expected.push_back(V);
  EXPECT_EQ(Opacities(), Expected);
  // Consecutive steps are more than 5 ms apart by the tick count.
  GetTickCount(); // lets the clock note the last push
  ASSERT_EQ(TFakeClock::PushTicks.size(), 16u);
  for (size_t I = 2; I < TFakeClock::PushTicks.size(); ++I)
    EXPECT_GT(static_cast<uint32_t>(TFakeClock::PushTicks[I] - TFakeClock::PushTicks[I - 1]), 5u) << I;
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

// Whatever way the picture stores its pixels (8-bit RGB rows are read in place, the others pixel
// by pixel), the buffer holds blue, green, red limited to alpha, then alpha.
TEST(PngToBufferTest, BufferIsColourLimitedToAlphaInEveryPictureFormat) {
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
        const uint8_t Want[4] = {std::min<uint8_t>(static_cast<uint8_t>(Colour >> 16), A),
                                 std::min<uint8_t>(static_cast<uint8_t>(Colour >> 8), A),
                                 std::min<uint8_t>(static_cast<uint8_t>(Colour), A), A};
        for (int I = 0; I < 4; ++I)
          EXPECT_EQ(Got[I], Want[I]) << "pixel " << X << "," << Y << " byte " << I;
      }
  }
}

} // namespace
