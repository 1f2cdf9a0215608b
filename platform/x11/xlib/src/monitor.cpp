// The monitors: RandR's, else the whole screen, and the desktop's work area.
#include <X11/Xatom.h>

#include <algorithm>

#include "display.h"

namespace X11 {
namespace {

// The desktop's work area (without panels), when a window manager publishes one.
bool WorkArea(TDisplay& D, Platform::TRect& Area) {
  // True asks only for an atom that already exists: None means that no client has ever named the
  // property, so there is nothing to read.
  Atom Prop = XInternAtom(D.Dpy, "_NET_WORKAREA", True);
  if (Prop == None)
    return false;
  Atom Type = None;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  bool Ok = false;
  if (XGetWindowProperty(D.Dpy, D.Root, Prop, 0, 4, False, XA_CARDINAL, &Type, &Format, &Count, &After,
                         &Data) == Success &&
      Data) {
    // Xlib hands format 32 items over as unsigned longs, 8 bytes each on a 64-bit system, hence
    // the cast below. The request stops at four items, so just the first desktop's area is read.
    if (Format == 32 && Count == 4) {
      auto* V = reinterpret_cast<unsigned long*>(Data);
      // The property holds x, y, width and height, the rectangle holds edges: 0, 30, 1920, 1050
      // becomes 0, 30, 1920, 1080.
      Area = {static_cast<int>(V[0]), static_cast<int>(V[1]), static_cast<int>(V[0] + V[2]),
              static_cast<int>(V[1] + V[3])};
      Ok = Area.Width() > 0 && Area.Height() > 0;
    }
    XFree(Data);
  }
  return Ok;
}

std::vector<Platform::TRect> RandrMonitors(TDisplay& D) {
  std::vector<Platform::TRect> Monitors;
  size_t Primary = 0;
  TakeMonitors(D, Monitors, Primary);
  return Monitors;
}

} // namespace

Platform::TRect MonitorRect(TDisplay& D) {
  Platform::TRect R{0, 0, DisplayWidth(D.Dpy, D.Screen), DisplayHeight(D.Dpy, D.Screen)};
  // The RandR question went out with the connection; its answer also brings any X error.
  TakeMonitor(D, R);
  RaiseRecorded(D);
  return R;
}

std::vector<Platform::TRect> MonitorWorkAreas(TDisplay& D) {
  std::vector<Platform::TRect> Monitors = RandrMonitors(D);
  if (Monitors.empty())
    Monitors.push_back({0, 0, DisplayWidth(D.Dpy, D.Screen), DisplayHeight(D.Dpy, D.Screen)});
  Platform::TRect Area;
  if (WorkArea(D, Area)) {
    for (Platform::TRect& M : Monitors) {
      // Each monitor is cut to its overlap with the one desktop-wide area. A monitor the area
      // misses keeps its full rectangle: 1920 to 3840 against an area ending at 1920 gives width
      // 0.
      Platform::TRect Cut{std::max(M.Left, Area.Left), std::max(M.Top, Area.Top),
                          std::min(M.Right, Area.Right), std::min(M.Bottom, Area.Bottom)};
      if (Cut.Width() > 0 && Cut.Height() > 0)
        M = Cut;
    }
  }
  RaiseRecorded(D);
  return Monitors;
}

// The index fits the list MonitorWorkAreas returns, as both take RandrMonitors' order. It is 0
// when the pointer is on another screen, in a gap between monitors, or when there is no list.
// Right and bottom edges are exclusive, so x = 1920 falls to the monitor that starts there.
int MonitorAtCursor(TDisplay& D) {
  Window Root = 0, Child = 0;
  int X = 0, Y = 0, WinX = 0, WinY = 0;
  unsigned Mask = 0;
  if (!XQueryPointer(D.Dpy, D.Root, &Root, &Child, &X, &Y, &WinX, &WinY, &Mask))
    return 0;
  std::vector<Platform::TRect> Monitors = RandrMonitors(D);
  for (size_t I = 0; I < Monitors.size(); ++I) {
    const Platform::TRect& M = Monitors[I];
    if (X >= M.Left && X < M.Right && Y >= M.Top && Y < M.Bottom)
      return static_cast<int>(I);
  }
  return 0;
}

} // namespace X11
