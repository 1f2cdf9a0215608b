// splash --notify: one line to the splash the caller runs under, through the channel its
// environment names (posix_notify.cpp, win32_notify.cpp).
#pragma once
#include <string>

namespace Launcher {

// Writes Line and its newline to the channel; without one, or under SPLASH_DISABLE=1, or when the
// splash has gone, does nothing. Never fails: a program may call it whether or not a splash runs.
void NotifySplash(const std::string& Line);

} // namespace Launcher
