// Other programs' windows matched by _NET_WM_PID as the root window's substructure changes.
#include "watch.h"

#include <X11/Xatom.h>

#include "display.h"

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

// W's own pid, else that of a client a window manager's frame holds (a level or two down).
bool Wanted(TDisplay& D, Window W, int Depth) {
  if (int Pid = PidOf(D, W); Pid > 0)
    return D.MapWanted(Pid);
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

} // namespace

void WatchMapped(TDisplay& D, std::function<bool(int Pid)> IsWanted, std::function<void()> Found) {
  D.MapWanted = std::move(IsWanted);
  D.MapFound = std::move(Found);
  XWindowAttributes A{};
  Tag(D, "XGetWindowAttributes");
  XGetWindowAttributes(D.Dpy, D.Root, &A);
  Tag(D, "XSelectInput");
  XSelectInput(D.Dpy, D.Root, A.your_event_mask | SubstructureNotifyMask);
  Check(D, "XSelectInput");
}

void SeeMapped(TDisplay& D, Window W) {
  if (!D.MapWanted)
    return;
  // The window may be gone by now: what that costs the questions is not this program's error.
  RaiseRecorded(D);
  bool Mine = Wanted(D, W, 3);
  Sync(D);
  if (!Mine)
    return;
  auto Found = std::move(D.MapFound);
  D.MapWanted = nullptr;
  D.MapFound = nullptr;
  if (Found)
    Found();
}

} // namespace X11
