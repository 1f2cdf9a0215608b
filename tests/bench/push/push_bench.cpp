// One layered push of the program's own splash: the form is made from the program's own
// description the way the program makes it (so the buffer is the real 301x301 premultiplied
// picture and the window the real layered one), then UpdateLayeredWindow is called with the
// arguments the fade uses, stepping through the fade's opacities 17, 34, ..., 255.
//
// Cases: x11_shm (a private Xvfb, pixels through MIT-SHM: what the program does), x11_putimage
// (the same without MIT-SHM, the fallback for a remote server), headless (compose only). Each
// reports Google Benchmark's mean and a per-push median (median_us), wall clock, since most of a
// push's work happens in the X server. Without Xvfb the x11 cases are skipped with a message.
//
// fade_step/{compositor,plain}/SIDE: one step of a fade (the same pixels at the next opacity) of a
// SIDE x SIDE disc with a graded rim, with xcompmgr running (the opacity goes to the compositor)
// and without (the pixels go again, scaled): a step on a compositor should cost the same at any
// size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Unit1.h"
#include "x11_testing.h"
#include "xcompmgr.h"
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

struct TNoSink : Platform::TWindowSink {
  void HandleMessage(TMessage&) override {}
};

// A disc filling a Side x Side DIB, opaque with a rim that fades out to alpha 1: pixels that
// low opacities scale to nothing, as the edge of a real picture has.
struct TDisc {
  HBITMAP Bitmap = nullptr;
  HDC Dc = nullptr;
  HGDIOBJ Old = nullptr;
  explicit TDisc(int Side) {
    BITMAPINFO Info{};
    Info.bmiHeader = {sizeof(BITMAPINFOHEADER), Side, -Side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* P = nullptr;
    Bitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &P, nullptr, 0);
    if (!Bitmap)
      throw std::runtime_error("CreateDIBSection failed");
    auto* Bits = static_cast<uint32_t*>(P);
    const int64_t R = Side / 2, Inner = R * 95 / 100;
    for (int Y = 0; Y < Side; ++Y)
      for (int X = 0; X < Side; ++X) {
        const int64_t Dx = X - R, Dy = Y - R, D2 = Dx * Dx + Dy * Dy;
        const auto A = static_cast<uint32_t>(1 + 254 * (R * R - D2) / (R * R - Inner * Inner));
        Bits[static_cast<size_t>(Y) * static_cast<size_t>(Side) + static_cast<size_t>(X)] =
            D2 <= Inner * Inner ? 0xFF2060A0u
            : D2 <= R * R       ? A << 24 | (A / 8) << 16 | (A / 4) << 8 | A / 2
                                : 0u;
      }
    Dc = CreateCompatibleDC(nullptr);
    Old = SelectObject(Dc, Bitmap);
  }
  ~TDisc() {
    SelectObject(Dc, Old);
    DeleteDC(Dc);
    DeleteObject(Bitmap);
  }
};

void FadeSteps(benchmark::State& State, int Side, bool Compositor) {
  X11Testing::UseDisplay();
  X11Testing::UseShm(true);
  std::string Error;
  TXcompmgr Xcompmgr;
  if (Compositor && !Xcompmgr.Start(Error)) {
    State.SkipWithError(Error.c_str());
    return;
  }
  std::vector<double> Micros;
  try {
    TNoSink Sink;
    Platform::TWindowParams P;
    P.Width = P.Height = Side;
    P.Borderless = true;
    HWND Wnd = Platform::CreateNativeWindow(P, &Sink);
    SetWindowLongW(Wnd, GWL_EXSTYLE, WS_EX_LAYERED);
    Platform::ShowWindow(Wnd, true);
    TDisc Disc(Side);
    SIZE Size{Side, Side};
    POINT Src{0, 0};
    // The first push sends the pixels on any screen; the steps are the rest.
    BLENDFUNCTION First{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(Wnd, nullptr, nullptr, &Size, Disc.Dc, &Src, 0, &First, ULW_ALPHA);
    int Level = 255;
    for (auto _ : State) {
      Level = Level >= 255 ? 17 : Level + 17;
      BLENDFUNCTION Blend{AC_SRC_OVER, 0, static_cast<BYTE>(Level), AC_SRC_ALPHA};
      const auto Start = std::chrono::steady_clock::now();
      const bool Ok = UpdateLayeredWindow(Wnd, nullptr, nullptr, &Size, Disc.Dc, &Src, 0, &Blend, ULW_ALPHA);
      const auto End = std::chrono::steady_clock::now();
      if (!Ok) {
        State.SkipWithError("UpdateLayeredWindow failed");
        break;
      }
      Micros.push_back(std::chrono::duration<double, std::micro>(End - Start).count());
    }
    Platform::DestroyWindow(Wnd);
  } catch (const std::exception& E) {
    State.SkipWithError(E.what());
    X11Testing::UseHeadless();
    return;
  }
  if (!Micros.empty()) {
    auto Mid = Micros.begin() + static_cast<ptrdiff_t>(Micros.size() / 2);
    std::nth_element(Micros.begin(), Mid, Micros.end());
    State.counters["median_us"] = *Mid;
  }
  // Our connection closes before the compositor goes.
  X11Testing::UseHeadless();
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
    // Without a compositor a step of the large picture costs seconds: only the small one runs.
    for (auto [Side, Compositor] :
         {std::pair{301, true}, std::pair{8192, true}, std::pair{301, false}, std::pair{4096, false}})
      benchmark::RegisterBenchmark(
          (std::string("fade_step/") + (Compositor ? "compositor/" : "plain/") + std::to_string(Side))
              .c_str(),
          FadeSteps, Side, Compositor)
          ->UseRealTime()
          // The first steps wait for the server and the compositor to take the first frame (a
          // second or more for the large one): enough steps after them for a steady median.
          ->MinTime(2)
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
