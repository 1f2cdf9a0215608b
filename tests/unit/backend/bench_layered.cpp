// How long one UpdateLayeredWindow of a 301x301 picture takes: the compose pass alone (headless)
// and the whole push to a real server (a private Xvfb), with MIT-SHM and without.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "backend_test_util.h"
#include "xvfb_server.h"

namespace {

constexpr int Side = 301;

void PaintDisc(TDib& Dib) {
  for (int Y = 0; Y < Side; ++Y)
    for (int X = 0; X < Side; ++X) {
      const int Dx = X - 150, Dy = Y - 150;
      Dib.At(X, Y) = Dx * Dx + Dy * Dy <= 150 * 150 ? 0xFF2060A0u : 0u;
    }
}

struct TSink : Platform::TWindowSink {
  void HandleMessage(TMessage&) override {}
};

void Pushes(benchmark::State& State, bool Headless, bool Shm) {
  static std::unique_ptr<TXvfb> Server;
  if (Headless) {
    X11Testing::UseHeadless();
  } else {
    if (!Server) {
      Server = std::make_unique<TXvfb>();
      std::string Error;
      if (!Server->Start(1280, 1024, Error)) {
        Server.reset();
        State.SkipWithError(Error.c_str());
        return;
      }
    }
    setenv("DISPLAY", Server->Display().c_str(), 1);
    X11Testing::UseDisplay();
    X11Testing::UseShm(Shm);
  }
  TSink Sink;
  Platform::TWindowParams P;
  P.Width = P.Height = Side;
  P.Borderless = true;
  HWND Wnd = Platform::CreateNativeWindow(P, &Sink);
  SetWindowLongW(Wnd, GWL_EXSTYLE, WS_EX_LAYERED);
  Platform::ShowWindow(Wnd, true);
  TDib Dib(Side, Side);
  PaintDisc(Dib);
  BYTE Alpha = 0;
  for (auto _ : State)
    benchmark::DoNotOptimize(Push(Wnd, Dib, Alpha += 5));
  Platform::DestroyWindow(Wnd);
  X11Testing::UseHeadless();
}

BENCHMARK_CAPTURE(Pushes, headless_compose, true, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Pushes, xvfb_shm, false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Pushes, xvfb_putimage, false, false)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
