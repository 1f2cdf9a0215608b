// The command's native Wayland windows, through the relay that carries its Wayland connections.
#pragma once
#include "options.h"
#include "readiness.h"

namespace Launcher {

// Starts the relay when WAYLAND_DISPLAY is set and the command's windows count (not with --no-relay,
// SPLASH_NO_RELAY or --wait-for ready). Called while this process has one thread: the relay forks.
void StartWaylandRelayFor(const TLaunchOptions& Options);
// The first buffer of a toplevel on any of the command's Wayland connections; null without a relay.
std::unique_ptr<TReadinessSource> WatchWaylandRelay(TReady Ready);

} // namespace Launcher
