// What tells the launcher that the command is ready. Each source watches one thing and calls Ready
// (from the message loop) when it sees it, and does nothing else; the launcher closes the splash.
// A new source is a class in a file of its own, made in launcher.cpp or, for one system's only, in
// that system's list (posix_readiness.cpp, win32_readiness.cpp).
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "options.h"
#include "process.h"

namespace Launcher {

using TReady = std::function<void()>;

// Made before the command starts, so that nothing it watches for goes unseen.
class TReadinessSource {
public:
  // Stops watching.
  virtual ~TReadinessSource() = default;
  // Before the command starts: what it is to be told through its environment.
  virtual void Prepare(TEnvironment&) {}
  // Once the command runs.
  virtual void Started() {}
};
using TReadinessSources = std::vector<std::unique_ptr<TReadinessSource>>;

// The command's end (command_end.cpp).
std::unique_ptr<TReadinessSource> WatchCommandEnd(TReady Ready);
// Ms milliseconds after it is made (timeout.cpp).
std::unique_ptr<TReadinessSource> WatchTimeout(unsigned Ms, TReady Ready);
// Before the display connection starts, while this process has one thread: what this system's
// sources must set up first (the Wayland relay forks).
void PrepareSystemReadiness(const TLaunchOptions& Options);
// The sources only this system has: the command's windows (x11_window_map.cpp, win32_window_hook.cpp),
// its startup notification (x11_startup_notification.cpp), ...
TReadinessSources SystemReadinessSources(const TLaunchOptions& Options, TReady Ready);

} // namespace Launcher
