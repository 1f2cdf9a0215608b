#pragma once
#include "readiness.h"

namespace Launcher {

// A top-level window of the command or of a process it started, shown on the desktop.
std::unique_ptr<TReadinessSource> WatchWin32WindowShow(TReady Ready);

} // namespace Launcher
