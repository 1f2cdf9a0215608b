// The status channel on Windows: not there yet. The command is told of no channel, so its
// "splash --notify" does nothing, and the splash closes as without one.
#include "status_channel.h"

namespace Launcher {
namespace {

class TNoStatusChannel : public TReadinessSource {
public:
  void Prepare(TEnvironment& Env) override {
    // An outer splash's channel is not this one's: the command must not write there.
    Env.push_back({"SPLASH_PIPE", ""});
    Env.push_back({"SPLASH_FD", ""});
  }
};

} // namespace

std::unique_ptr<TReadinessSource> WatchStatusChannel(TStatusHandlers) {
  return std::make_unique<TNoStatusChannel>();
}

} // namespace Launcher
