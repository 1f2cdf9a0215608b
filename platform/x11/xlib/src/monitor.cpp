#include "display.h"

namespace X11 {

Platform::TRect MonitorRect(TDisplay& D) {
  Platform::TRect R{0, 0, DisplayWidth(D.Dpy, D.Screen), DisplayHeight(D.Dpy, D.Screen)};
  // The RandR question went out with the connection; its answer also brings any X error.
  TakeMonitor(D, R);
  RaiseRecorded(D);
  return R;
}

} // namespace X11
