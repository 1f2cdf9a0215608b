// The command's first window: the root window's substructure, matched by _NET_WM_PID.
#include "watch.h"

#include <X11/Xatom.h>
#include <map>

#include "backend.h"
#include "display.h"
#include "process.h"
#include "sysutils.h"

namespace X11 {
namespace {

Platform::TCommandEvents Events;
bool Watching = false;
bool ShownSent = false;
bool ExitedSent = false;

struct TAlarm {
  TClock::time_point Due;
  std::function<void()> Fire;
};
std::map<Platform::TAlarmId, TAlarm> Alarms;
Platform::TAlarmId NextAlarm = 1;

// The _NET_WM_PID of W, 0 when it has none (or W is gone).
pid_t PidOf(TDisplay& D, Window W) {
  Atom Type = None;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  pid_t Pid = 0;
  if (XGetWindowProperty(D.Dpy, W, D.NetWmPid, 0, 1, False, XA_CARDINAL, &Type, &Format, &Count, &After,
                         &Data) == Success &&
      Data) {
    if (Type == XA_CARDINAL && Format == 32 && Count == 1)
      Pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(Data));
    XFree(Data);
  }
  return Pid;
}

// W's own pid, else that of a client a window manager's frame holds (a level or two down).
bool BelongsToCommand(TDisplay& D, Window W, int Depth) {
  if (pid_t Pid = PidOf(D, W); Pid > 0)
    return IsDescendant(Pid);
  if (Depth == 0)
    return false;
  Window Root = 0, Parent = 0, *Children = nullptr;
  unsigned Count = 0;
  if (!XQueryTree(D.Dpy, W, &Root, &Parent, &Children, &Count))
    return false;
  bool Found = false;
  for (unsigned I = 0; I < Count && !Found; ++I)
    Found = BelongsToCommand(D, Children[I], Depth - 1);
  if (Children)
    XFree(Children);
  return Found;
}

void SendShown() {
  if (ShownSent)
    return;
  ShownSent = true;
  if (Events.Shown)
    Events.Shown();
}

} // namespace

int WatchFd() {
  return Watching ? ChildEventFd() : -1;
}

std::optional<TClock::time_point> WatchDue() {
  std::optional<TClock::time_point> Due;
  for (const auto& [Id, A] : Alarms)
    if (!Due || A.Due < *Due)
      Due = A.Due;
  return Due;
}

void WatchWork() {
  if (Watching && !ExitedSent && ReapChildren()) {
    ExitedSent = true;
    if (Events.Exited)
      Events.Exited();
  }
  const auto Now = TClock::now();
  for (auto It = Alarms.begin(); It != Alarms.end();) {
    if (It->second.Due > Now) {
      ++It;
      continue;
    }
    auto Fire = std::move(It->second.Fire);
    It = Alarms.erase(It);
    Fire();
  }
}

void WatchEvent(const XEvent& E) {
  if (!Watching || ShownSent || E.type != MapNotify)
    return;
  TDisplay* D = ConnectionIfOpen();
  if (!D || E.xmap.event != D->Root)
    return;
  // The window may be gone by now: what that costs the questions is not this program's error.
  RaiseRecorded(*D);
  bool Mine = BelongsToCommand(*D, E.xmap.window, 3);
  Sync(*D);
  if (Mine)
    SendShown();
}

} // namespace X11

namespace Platform {
using namespace X11;

void WatchCommand(TCommandEvents E) {
  Events = std::move(E);
  Watching = true;
  if (TDisplay* D = Connection()) {
    XWindowAttributes A{};
    XGetWindowAttributes(D->Dpy, D->Root, &A);
    XSelectInput(D->Dpy, D->Root, A.your_event_mask | SubstructureNotifyMask);
    Check(*D, "XSelectInput");
  }
}

TAlarmId SetAlarm(unsigned Ms, std::function<void()> Fire) {
  TAlarmId Id = NextAlarm++;
  Alarms[Id] = {TClock::now() + std::chrono::milliseconds(Ms), std::move(Fire)};
  return Id;
}

void CancelAlarm(TAlarmId Id) {
  Alarms.erase(Id);
}

} // namespace Platform
