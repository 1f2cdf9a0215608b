// What the Windows command process tells the readiness sources beyond process.h.
#pragma once
#include <windows.h>

#include <vector>

namespace Launcher {

// The command and every process it started (its job holds them all).
std::vector<DWORD> CommandProcesses();
// Whether the command was started and has not ended yet.
bool CommandRunning();

} // namespace Launcher
