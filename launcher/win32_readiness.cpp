// The readiness sources of the Windows build, besides the command's end and the timeout.
#include "readiness.h"
#include "win32_window_hook.h"

namespace Launcher {

void PrepareSystemReadiness(const TLaunchOptions&) {}

TReadinessSources SystemReadinessSources(const TLaunchOptions&, TReady Ready) {
  TReadinessSources S;
  S.push_back(WatchWin32WindowShow(Ready));
  return S;
}

} // namespace Launcher
