// The command the splash announces, as a process of this system (posix_process.cpp, win32_process.cpp).
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Launcher {

// Variables set in the command's environment over the splash's own, as name and value.
using TEnvironment = std::vector<std::pair<std::string, std::string>>;

// What StartCommand did: Started, or the exit status to give (127 not found, 126 cannot run) and why.
struct TStartResult {
  bool Started = false;
  int ExitCode = 0;
  std::string Message;
};
// Starts Args (the program, looked up on the search path, then its arguments) with this process's
// environment changed by Env, its working directory and standard streams. At most one per process.
TStartResult StartCommand(const std::vector<std::string>& Args, const TEnvironment& Env = {});
// Calls Ended once, from the message loop, when the started command has ended.
void OnCommandEnd(std::function<void()> Ended);
// Stops the calls OnCommandEnd asked for.
void StopCommandEndWatch();
// Waits for the command to end and returns its exit status (a signal death as 128 + the signal).
// Termination requests to this process (SIGINT, SIGTERM, SIGHUP) are passed on to the command.
int WaitCommand();

} // namespace Launcher
