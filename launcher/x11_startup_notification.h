#pragma once
#include "options.h"
#include "readiness.h"

namespace Launcher {

// Freedesktop startup notification on X11: the command's DESKTOP_STARTUP_ID (the one the splash was
// given, else one of its own, announced with a new: message), whose remove: message closes the
// splash; at the splash's end a remove: is sent when none was seen. Null without DISPLAY.
std::unique_ptr<TReadinessSource> WatchX11StartupNotification(const TLaunchOptions& Options, TReady Ready);

} // namespace Launcher
