/*
 * Finds the monitor's rectangle through RandR, or settles for the whole screen when RandR can't
 * tell.
 */
#include <X11/extensions/Xrandr.h>

#include "display.h"

namespace X11 {

Platform::TRect MonitorRect(TDisplay& D) {
  Platform::TRect R{0, 0, DisplayWidth(D.Dpy, D.Screen), DisplayHeight(D.Dpy, D.Screen)};
  if (!D.HasRandr15) return R;
  int Count = 0;
  XRRMonitorInfo* Monitors = XRRGetMonitors(D.Dpy, D.Root, True, &Count);
  if (!Monitors) return R;
  const XRRMonitorInfo* Pick = nullptr;
  for (int I = 0; I < Count && !Pick; ++I)
    if (Monitors[I].primary) Pick = &Monitors[I];
  if (!Pick && Count > 0) Pick = &Monitors[0];
  // Size becomes far edges: 1280x1024 at (1920, 0) gives {1920, 0, 3200, 1024}.
  if (Pick) R = {Pick->x, Pick->y, Pick->x + Pick->width, Pick->y + Pick->height};
  XRRFreeMonitors(Monitors);
  return R;
}

} // namespace X11
