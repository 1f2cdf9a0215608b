#include "alarm.h"

#include <windows.h>

#include <map>

#include "backend.h"
#include "sysutils.h"

namespace Launcher {
namespace {

std::map<UINT_PTR, std::function<void()>>& Alarms() {
  static std::map<UINT_PTR, std::function<void()>> A;
  return A;
}

void CALLBACK OnAlarm(HWND, UINT, UINT_PTR Id, DWORD) {
  KillTimer(nullptr, Id);
  auto It = Alarms().find(Id);
  if (It == Alarms().end())
    return;
  auto Fire = std::move(It->second);
  Alarms().erase(It);
  Platform::CallFromSystem(Fire);
}

} // namespace

void SetAlarm(unsigned Ms, std::function<void()> Fire) {
  UINT_PTR Id = SetTimer(nullptr, 0, Ms ? Ms : 1, OnAlarm);
  if (!Id)
    throw EOSError(Format("SetTimer failed (error %lu)", static_cast<unsigned long>(GetLastError())));
  Alarms()[Id] = std::move(Fire);
}

} // namespace Launcher
