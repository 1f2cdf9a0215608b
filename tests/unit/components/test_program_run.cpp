// The whole program run as main runs it, without a screen: what a close sets going, in what order,
// and the exit status it ends with.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Unit1.h"
#include "x11_testing.h"

namespace {

constexpr unsigned long KeysymEscape = 0xFF1B;

// What the run saw, in order: each entry names a moment and the pushes recorded by then.
struct TRunLog {
  static inline X11Testing::TRecorder* Recorder = nullptr;
  static inline std::vector<std::pair<std::string, size_t>> Moments;
  static inline bool VisibleWhenTheLoopEnded = false;
  static void Note(const std::string& What) { Moments.push_back({What, Recorder->UpdateLayered.size()}); }
};

std::vector<int> OpacitiesFrom(size_t From) {
  std::vector<int> R;
  const auto& Calls = TRunLog::Recorder->UpdateLayered;
  for (size_t I = From; I < Calls.size(); ++I)
    R.push_back(Calls[I].Blend ? Calls[I].Blend->SourceConstantAlpha : -1);
  return R;
}

class ProgramRun : public ::testing::Test {
protected:
  void SetUp() override {
    X11Testing::UseHeadless();
    Recorder = std::make_unique<X11Testing::TRecorder>();
    TRunLog::Recorder = Recorder.get();
    TRunLog::Moments.clear();
    TRunLog::VisibleWhenTheLoopEnded = false;
  }
  void TearDown() override {
    TRunLog::Recorder = nullptr;
    Recorder.reset();
  }
  std::unique_ptr<X11Testing::TRecorder> Recorder;
};

TEST_F(ProgramRun, CloseEndsTheLoopThenTheFormFadesOutAsItIsFreedAndTheRunSucceeds) {
  int Code = RunApplication([] {
    Application->Initialize();
    Application->CreateForm(Form1);
    // Above the splash's hook: Escape once the fade-in is done; the hide noted as it comes and goes.
    Form1->SetWindowProc([Inner = Form1->WindowProc()](TMessage& M) {
      const bool Hide = M.Msg == WM_SHOWWINDOW && M.WParam == 0;
      if (Hide)
        TRunLog::Note("hide");
      Inner(M);
      if (Hide)
        TRunLog::Note("hidden");
      if (M.Msg == WM_TIMER)
        X11Testing::InjectKey(Form1->Handle(), KeysymEscape, 0, true);
    });
    Application->Run();
    TRunLog::Note("loop ended");
    TRunLog::VisibleWhenTheLoopEnded = Form1->Visible() && X11Testing::StateOf(Form1->Handle()).Visible;
  });
  EXPECT_EQ(Code, 0);
  // Loaded at 255, transparent on show, the fade-in; nothing hidden while the loop ran.
  using TMoment = std::pair<std::string, size_t>;
  ASSERT_EQ(TRunLog::Moments, (std::vector<TMoment>{{"loop ended", 17}, {"hide", 17}, {"hidden", 32}}));
  EXPECT_TRUE(TRunLog::VisibleWhenTheLoopEnded);
  std::vector<int> FadeOut;
  for (int Level = 238; Level >= 0; Level -= 17)
    FadeOut.push_back(Level);
  EXPECT_EQ(OpacitiesFrom(17), FadeOut);
}

TEST_F(ProgramRun, AnErrorWhileTheFormIsFreedIsReportedAndFailsTheRun) {
  testing::internal::CaptureStderr();
  int Code = RunApplication([] {
    Application->Initialize();
    Application->CreateForm(Form1);
    // The form is freed, and so hidden, as soon as this returns.
    Form1->SetWindowProc([Inner = Form1->WindowProc()](TMessage& M) {
      Inner(M);
      if (M.Msg == WM_SHOWWINDOW && M.WParam == 0)
        throw std::runtime_error("the fade-out failed");
    });
  });
  const std::string Said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Code, 1);
  EXPECT_NE(Said.find("the fade-out failed"), std::string::npos) << Said;
}

} // namespace
