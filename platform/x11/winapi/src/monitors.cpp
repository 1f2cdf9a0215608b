// The monitors, as the presenter knows them.
#include "backend.h"
#include "presenter.h"

namespace Platform {

std::vector<TRect> MonitorWorkAreas() {
  return Presenter::Current().MonitorWorkAreas();
}

int MonitorAtCursor() {
  return Presenter::Current().MonitorAtCursor();
}

} // namespace Platform
