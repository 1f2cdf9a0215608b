// One layered push of the program's own splash: the form is made from the program's own
// description the way the program makes it (so the buffer is the real 301x301 premultiplied
// picture and the window the real layered one), then UpdateLayeredWindow is called with the
// arguments the fade uses, stepping through the fade's opacities 17, 34, ..., 255.
//
// Cases: x11_shm (a private Xvfb, pixels through MIT-SHM: what the program does), x11_putimage
// (the same without MIT-SHM, the fallback for a remote server), headless (compose only). Each
// reports Google Benchmark's mean and a per-push median (median_us), wall clock, since most of a
// push's work happens in the X server. Without Xvfb the x11 cases are skipped with a message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "x11_testing.h"
#include "xvfb_server.h"

namespace {

enum class TMode { Shm, PutImage, Headless };

// The program's start-up: the application object and its one form, shown.
struct TProgram {
  std::unique_ptr<TApplication> App;

  TProgram() {
    App = std::make_unique<TApplication>(nullptr);
    Application = App.get();
    App->CreateForm(Form1);
    // Leaving must not spend the next measurement's time fading out.
    Form1->seLayeredSplashForm1->SetOnHideAnimation(false);
  }
  ~TProgram() {
    App.reset();
    Application = nullptr;
    Form1 = nullptr;
  }
};

// What TseLayeredSplashForm::SetLayeredAlpha passes, for one fade step.
bool Push(int Level) {
  TseBitmap* Buffer = Form1->seLayeredSplashForm1->GetBuffer();
  POINT Dst{Form1->Left(), Form1->Top()};
  SIZE Size{Buffer->Width(), Buffer->Height()};
  POINT Src{0, 0};
  BLENDFUNCTION Blend{AC_SRC_OVER, 0, static_cast<BYTE>(Level), AC_SRC_ALPHA};
  return UpdateLayeredWindow(Form1->Handle(), nullptr, &Dst, &Size, Buffer->DC(), &Src, 0, &Blend,
                             ULW_ALPHA) != 0;
}

void Pushes(benchmark::State& State, TMode Mode) {
  if (Mode == TMode::Headless) {
    X11Testing::UseHeadless({0, 0, 1280, 1024});
  } else {
    X11Testing::UseDisplay();
    X11Testing::UseShm(Mode == TMode::Shm);
  }
  std::vector<double> Micros;
  try {
    TProgram Program;
    int Level = 0;
    for (auto _ : State) {
      Level = Level >= 255 ? 17 : Level + 17;
      const auto Start = std::chrono::steady_clock::now();
      const bool Ok = Push(Level);
      const auto End = std::chrono::steady_clock::now();
      if (!Ok) {
        State.SkipWithError("UpdateLayeredWindow failed");
        break;
      }
      Micros.push_back(std::chrono::duration<double, std::micro>(End - Start).count());
    }
    State.SetLabel(std::to_string(Form1->Width()) + "x" + std::to_string(Form1->Height()));
  } catch (const std::exception& E) {
    State.SkipWithError(E.what());
    return;
  }
  if (!Micros.empty()) {
    auto Mid = Micros.begin() + static_cast<ptrdiff_t>(Micros.size() / 2);
    std::nth_element(Micros.begin(), Mid, Micros.end());
    State.counters["median_us"] = *Mid;
  }
  State.SetItemsProcessed(State.iterations());
  X11Testing::UseShm(true);
}

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  TXvfb Server;
  std::string Error;
  const bool HaveServer = Server.Start(1280, 1024, Error);
  if (HaveServer) {
    setenv("DISPLAY", Server.Display().c_str(), 1);
    benchmark::RegisterBenchmark("push/x11_shm", Pushes, TMode::Shm)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("push/x11_putimage", Pushes, TMode::PutImage)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
  } else {
    std::fprintf(stderr, "push_bench: x11 cases skipped: %s\n", Error.c_str());
  }
  benchmark::RegisterBenchmark("push/headless", Pushes, TMode::Headless)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Back to headless first: the connection must close before its server goes.
  X11Testing::UseHeadless();
  return 0;
}
