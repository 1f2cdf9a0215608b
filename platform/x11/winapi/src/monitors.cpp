// Every RandR monitor, for a splash put on another than the primary one. libXrandr is loaded only
// here, when asked: the usual start never pays for it.
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

#include <algorithm>

#include "backend.h"
#include "display.h"
#include "sysutils.h"

namespace X11 {
namespace {

using TGetMonitors = XRRMonitorInfo* (*)(Display*, Window, Bool, int*);
using TFreeMonitors = void (*)(XRRMonitorInfo*);

std::vector<Platform::TRect> RandrMonitors(TDisplay& D) {
  std::vector<Platform::TRect> Out;
  void* Lib = dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!Lib)
    return Out;
  auto Get = reinterpret_cast<TGetMonitors>(dlsym(Lib, "XRRGetMonitors"));
  auto Free = reinterpret_cast<TFreeMonitors>(dlsym(Lib, "XRRFreeMonitors"));
  int Count = 0;
  if (XRRMonitorInfo* M = Get && Free ? Get(D.Dpy, D.Root, True, &Count) : nullptr) {
    for (int I = 0; I < Count; ++I)
      Out.push_back({M[I].x, M[I].y, M[I].x + M[I].width, M[I].y + M[I].height});
    Free(M);
  }
  // The library stays loaded: it hooked itself into the display's extension list.
  return Out;
}

// The desktop's work area (without panels), when a window manager publishes one.
bool WorkArea(TDisplay& D, Platform::TRect& Area) {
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
    if (Format == 32 && Count == 4) {
      auto* V = reinterpret_cast<unsigned long*>(Data);
      Area = {static_cast<int>(V[0]), static_cast<int>(V[1]), static_cast<int>(V[0] + V[2]),
              static_cast<int>(V[1] + V[3])};
      Ok = Area.Width() > 0 && Area.Height() > 0;
    }
    XFree(Data);
  }
  return Ok;
}

} // namespace
} // namespace X11

namespace Platform {
using namespace X11;

std::vector<TRect> MonitorWorkAreas() {
  TDisplay* D = X11::Connection();
  if (!D)
    return {HeadlessScreen()};
  std::vector<TRect> Monitors = RandrMonitors(*D);
  if (Monitors.empty())
    Monitors.push_back({0, 0, DisplayWidth(D->Dpy, D->Screen), DisplayHeight(D->Dpy, D->Screen)});
  TRect Area;
  if (WorkArea(*D, Area)) {
    for (TRect& M : Monitors) {
      TRect Cut{std::max(M.Left, Area.Left), std::max(M.Top, Area.Top), std::min(M.Right, Area.Right),
                std::min(M.Bottom, Area.Bottom)};
      if (Cut.Width() > 0 && Cut.Height() > 0)
        M = Cut;
    }
  }
  Sync(*D);
  return Monitors;
}

int MonitorAtCursor() {
  TDisplay* D = X11::Connection();
  if (!D)
    return 0;
  Window Root = 0, Child = 0;
  int X = 0, Y = 0, WinX = 0, WinY = 0;
  unsigned Mask = 0;
  if (!XQueryPointer(D->Dpy, D->Root, &Root, &Child, &X, &Y, &WinX, &WinY, &Mask))
    return 0;
  std::vector<TRect> Monitors = RandrMonitors(*D);
  for (size_t I = 0; I < Monitors.size(); ++I) {
    const TRect& M = Monitors[I];
    if (X >= M.Left && X < M.Right && Y >= M.Top && Y < M.Bottom)
      return static_cast<int>(I);
  }
  return 0;
}

} // namespace Platform
