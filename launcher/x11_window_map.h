#pragma once
#include "readiness.h"

namespace Launcher {

// A top-level window of the command or of a process it started, mapped on the X display.
std::unique_ptr<TReadinessSource> WatchX11WindowMap(TReady Ready);

} // namespace Launcher
