// The started command on Linux: its process, its end, and the signals passed on to it.
#pragma once
#include <sys/types.h>

namespace WinApi {

// The started command's process id, 0 before one is started.
pid_t CommandPid();
// Readable when a child process has changed state (-1 before a command is started).
int ChildEventFd();
// Reaps ended children without waiting; true once the command itself has ended.
bool ReapChildren();
// True when Pid is a process this program started (the command or anything below it).
bool IsDescendant(pid_t Pid);

} // namespace WinApi
