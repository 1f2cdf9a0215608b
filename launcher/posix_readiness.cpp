// The readiness sources of the POSIX build, besides the command's end and the timeout.
#include "readiness.h"
#include "x11_window_map.h"

namespace Launcher {

TReadinessSources SystemReadinessSources(TReady Ready) {
  TReadinessSources S;
  S.push_back(WatchX11WindowMap(Ready));
  return S;
}

} // namespace Launcher
