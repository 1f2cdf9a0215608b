// Other programs' windows matched by _NET_WM_PID as the root window's substructure changes.
#include "x11_window_watch.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "display.h"
#include "xwindow.h"

namespace X11 {
namespace {

// The _NET_WM_PID of W, 0 when it has none (or W is gone).
int PidOf(TDisplay& D, Window W) {
  Atom Type = None;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  int Pid = 0;
  if (XGetWindowProperty(D.Dpy, W, D.NetWmPid, 0, 1, False, XA_CARDINAL, &Type, &Format, &Count, &After,
                         &Data) == Success &&
      Data) {
    if (Type == XA_CARDINAL && Format == 32 && Count == 1)
      Pid = static_cast<int>(*reinterpret_cast<unsigned long*>(Data));
    XFree(Data);
  }
  return Pid;
}

} // namespace

// W's own pid, else that of a client a window manager's frame holds (up to Depth levels down).
bool TWindowWatch::Wanted(TDisplay& D, Window W, int Depth) {
  if (int Pid = PidOf(D, W); Pid > 0)
    return FIsWanted(Pid);
  // Some programs set _NET_WM_PID only after the map: a window without one is watched for it.
  if (std::none_of(D.Windows.begin(), D.Windows.end(), [&](const TXWindow* X) { return X->XId() == W; }))
    XSelectInput(D.Dpy, W, PropertyChangeMask);
  if (Depth == 0)
    return false;
  Window Root = 0, Parent = 0, *Children = nullptr;
  unsigned Count = 0;
  if (!XQueryTree(D.Dpy, W, &Root, &Parent, &Children, &Count))
    return false;
  bool Found = false;
  for (unsigned I = 0; I < Count && !Found; ++I)
    Found = Wanted(D, Children[I], Depth - 1);
  if (Children)
    XFree(Children);
  return Found;
}

void TWindowWatch::Start(TDisplay& D, std::function<bool(int Pid)> IsWanted, std::function<void()> Found) {
  FIsWanted = std::move(IsWanted);
  FFound = std::move(Found);
  XWindowAttributes A{};
  Tag(D, "XGetWindowAttributes");
  XGetWindowAttributes(D.Dpy, D.Root, &A);
  Tag(D, "XSelectInput");
  XSelectInput(D.Dpy, D.Root, A.your_event_mask | SubstructureNotifyMask);
  Check(D, "XSelectInput");
  // The command may have mapped its window before the watch began: those shown now count too.
  Window Root = 0, Parent = 0, *Children = nullptr;
  unsigned Count = 0;
  bool Mine = false;
  if (XQueryTree(D.Dpy, D.Root, &Root, &Parent, &Children, &Count)) {
    for (unsigned I = 0; I < Count && !Mine; ++I) {
      XWindowAttributes W{};
      Mine = XGetWindowAttributes(D.Dpy, Children[I], &W) && W.map_state == IsViewable &&
             Wanted(D, Children[I], 3);
    }
    if (Children)
      XFree(Children);
  }
  // Windows gone meanwhile cost the questions nothing that is this program's error.
  Sync(D);
  if (Mine)
    Report();
}

void TWindowWatch::Report() {
  auto Found = std::move(FFound);
  FIsWanted = nullptr;
  FFound = nullptr;
  if (Found)
    Found();
}

bool TWindowWatch::Take(TDisplay& D, const XEvent& E) {
  if (E.type == PropertyNotify && E.xproperty.atom == D.NetWmPid && E.xproperty.state == PropertyNewValue &&
      std::none_of(D.Windows.begin(), D.Windows.end(),
                   [&](const TXWindow* X) { return X->XId() == E.xproperty.window; })) {
    if (!FIsWanted)
      return true;
    RaiseRecorded(D);
    const int Pid = PidOf(D, E.xproperty.window);
    Sync(D);
    if (Pid > 0 && FIsWanted(Pid))
      Report();
    return true;
  }
  if (E.type != MapNotify || E.xmap.event != D.Root)
    return false;
  if (!FIsWanted)
    return true;
  // The window may be gone by now: what that costs the questions is not this program's error.
  RaiseRecorded(D);
  bool Mine = Wanted(D, E.xmap.window, 3);
  Sync(D);
  if (Mine)
    Report();
  return true;
}

} // namespace X11
