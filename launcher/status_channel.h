// The status channel as a readiness source: the command's "ready" line makes it ready; its "text"
// and "progress" lines go to Status (posix_status_channel.cpp, win32_status_channel.cpp).
#pragma once
#include <memory>

#include "readiness.h"
#include "status_lines.h"

namespace Launcher {

// Text and Progress of Handlers get the lines' content, Ready is called for "ready", Warn is the
// one line for each kind of bad line. Once the source is freed (the splash has gone) the channel is
// still read until every writer has closed it, so no writer blocks or fails while the command runs,
// and what is read changes nothing.
std::unique_ptr<TReadinessSource> WatchStatusChannel(TStatusHandlers Handlers);

} // namespace Launcher
