// The started command's share of the message loop: its windows, its end, and the alarms.
#pragma once
#include <X11/Xlib.h>

#include <optional>

#include "timers.h"

namespace X11 {

// Readable when there is watch work (a child ended); -1 while no command runs.
int WatchFd();
// When the next alarm is due, if one is set.
std::optional<TClock::time_point> WatchDue();
// Handles an ended child and the alarms due now.
void WatchWork();
// Looks at an event on the root window for the command's first window.
void WatchEvent(const XEvent& E);

} // namespace X11
