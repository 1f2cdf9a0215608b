// The relay's pipe in the message loop, and the command's WAYLAND_DISPLAY naming the relay's socket.
#include "wayland_relay_watch.h"

#include <cstdlib>

#include "backend.h"
#include "posix_wayland_relay.h"

namespace Launcher {
namespace {

TWaylandRelay Relay;

class TRelayWatch : public TReadinessSource {
public:
  explicit TRelayWatch(TReady Ready) {
    Platform::WatchReadable(Relay.ShownFd, [Ready = std::move(Ready)] {
      Platform::UnwatchReadable(Relay.ShownFd);
      // The relay gone without a toplevel says nothing about the command.
      if (WaylandToplevelShown(Relay.ShownFd))
        Ready();
    });
  }
  ~TRelayWatch() override { Platform::UnwatchReadable(Relay.ShownFd); }
  void Prepare(TEnvironment& Env) override { Env.push_back({"WAYLAND_DISPLAY", Relay.Display}); }
};

} // namespace

void StartWaylandRelayFor(const TLaunchOptions& O) {
  if (O.Command.empty() || O.NoRelay || O.WaitFor != TWaitFor::Window ||
      DisabledByEnvironment(std::getenv("SPLASH_NO_RELAY")))
    return;
  std::string Error;
  if (!StartWaylandRelay(&Relay, &Error) && !Error.empty())
    Platform::WriteText("splash: " + Error + "\n", true);
}

std::unique_ptr<TReadinessSource> WatchWaylandRelay(TReady Ready) {
  if (Relay.ShownFd < 0)
    return nullptr;
  return std::make_unique<TRelayWatch>(std::move(Ready));
}

} // namespace Launcher
