// The timeout as a readiness source: the command is taken as ready once it has had its time.
#include "alarm.h"
#include "readiness.h"

namespace Launcher {
namespace {

class TTimeout : public TReadinessSource {};

} // namespace

std::unique_ptr<TReadinessSource> WatchTimeout(unsigned Ms, TReady Ready) {
  SetAlarm(Ms, std::move(Ready));
  return std::make_unique<TTimeout>();
}

} // namespace Launcher
