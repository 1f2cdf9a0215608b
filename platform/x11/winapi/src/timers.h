// Windows-style timers on a list the message loop waits on.
#pragma once
#include <windows.h>

#include <chrono>
#include <optional>

namespace WinApi {

using TClock = std::chrono::steady_clock;

// The moment the next timer is due, if any timer runs.
std::optional<TClock::time_point> NextTimerDue();
// Sends WM_TIMER for every timer due now (each once) and re-arms them.
void FireDueTimers();
void RemoveTimers(HWND Wnd);
void RemoveAllTimers();

} // namespace WinApi
