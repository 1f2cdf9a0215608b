// The command's first window, as the presenter sees windows come, its end, and the alarms.
#include "watch.h"

#include <map>

#include "backend.h"
#include "presenter.h"
#include "process.h"

namespace WinApi {
namespace {

Platform::TCommandEvents Events;
bool Watching = false;
bool ExitedSent = false;

struct TAlarm {
  TClock::time_point Due;
  std::function<void()> Fire;
};
std::map<Platform::TAlarmId, TAlarm> Alarms;
Platform::TAlarmId NextAlarm = 1;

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

} // namespace WinApi

namespace Platform {
using namespace WinApi;

void WatchCommand(TCommandEvents E) {
  Events = std::move(E);
  Watching = true;
  Presenter::Current().WatchMappedWindows([](int Pid) { return IsDescendant(Pid); },
                                          [] {
                                            if (Events.Shown)
                                              Events.Shown();
                                          });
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
