// What the POSIX command process tells the readiness sources beyond process.h.
#pragma once

namespace Launcher {

// True when Pid is a process this program started (the command or anything below it).
bool IsCommandDescendant(int Pid);

} // namespace Launcher
