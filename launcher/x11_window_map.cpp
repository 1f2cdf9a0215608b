// The command's first top-level window on X11, as the presenter sees windows mapped.
#include "x11_window_map.h"

#include "backend.h"
#include "posix_process.h"

namespace Launcher {
namespace {

// Watches once the command runs: the command starts whatever the display does, and the watch, which
// waits for the display, also finds the windows mapped before it began.
class TWindowMap : public TReadinessSource {
public:
  explicit TWindowMap(TReady Ready) : FReady(std::move(Ready)) {}
  void Started() override {
    Platform::WatchMappedWindows([](int Pid) { return IsCommandDescendant(Pid); }, std::move(FReady));
  }

private:
  TReady FReady;
};

} // namespace

std::unique_ptr<TReadinessSource> WatchX11WindowMap(TReady Ready) {
  return std::make_unique<TWindowMap>(std::move(Ready));
}

} // namespace Launcher
