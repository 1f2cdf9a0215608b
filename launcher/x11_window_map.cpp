// The command's first top-level window on X11, as the presenter sees windows mapped.
#include "x11_window_map.h"

#include "backend.h"
#include "posix_process.h"

namespace Launcher {
namespace {

class TWindowMap : public TReadinessSource {};

} // namespace

std::unique_ptr<TReadinessSource> WatchX11WindowMap(TReady Ready) {
  Platform::WatchMappedWindows([](int Pid) { return IsCommandDescendant(Pid); }, std::move(Ready));
  return std::make_unique<TWindowMap>();
}

} // namespace Launcher
