// The readiness sources of the POSIX build, besides the command's end and the timeout.
#include "readiness.h"
#include "wayland_relay_watch.h"
#include "x11_startup_notification.h"
#include "x11_window_map.h"

namespace Launcher {

void PrepareSystemReadiness(const TLaunchOptions& Options) {
  StartWaylandRelayFor(Options);
}

TReadinessSources SystemReadinessSources(const TLaunchOptions& Options, TReady Ready) {
  TReadinessSources S;
  S.push_back(WatchX11WindowMap(Ready));
  if (auto Startup = WatchX11StartupNotification(Options, Ready))
    S.push_back(std::move(Startup));
  if (auto Relay = WatchWaylandRelay(Ready))
    S.push_back(std::move(Relay));
  return S;
}

} // namespace Launcher
