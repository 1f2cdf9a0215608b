// One-shot alarms on the thread timers of the Windows API (the real one or the Linux subset).
#pragma once
#include <functional>

namespace Launcher {

// Calls Fire once, from the message loop, after Ms milliseconds; not tied to any window.
void SetAlarm(unsigned Ms, std::function<void()> Fire);

} // namespace Launcher
