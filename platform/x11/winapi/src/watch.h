// The started command's share of the message loop: its first window, its end, and the alarms.
#pragma once
#include <optional>

#include "timers.h"

namespace WinApi {

// Readable when there is watch work (a child ended); -1 while no command runs.
int WatchFd();
// When the next alarm is due, if one is set.
std::optional<TClock::time_point> WatchDue();
// Handles an ended child and the alarms due now.
void WatchWork();

} // namespace WinApi
