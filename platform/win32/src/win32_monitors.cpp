// The monitors' work areas and the user's wish for animations.
#include <windows.h>

#include "backend.h"
#include "errors.h"

namespace Win32 {
namespace {

BOOL CALLBACK AddMonitor(HMONITOR Monitor, HDC, LPRECT, LPARAM Out) {
  MONITORINFO Info{};
  Info.cbSize = sizeof Info;
  if (GetMonitorInfoW(Monitor, &Info)) {
    const RECT& W = Info.rcWork;
    reinterpret_cast<std::vector<Platform::TRect>*>(Out)->push_back({W.left, W.top, W.right, W.bottom});
  }
  return TRUE;
}

} // namespace
} // namespace Win32

namespace Platform {
using namespace Win32;

std::vector<TRect> MonitorWorkAreas() {
  std::vector<TRect> Out;
  if (!EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&Out)))
    RaiseLastOSError("EnumDisplayMonitors");
  return Out;
}

int MonitorAtCursor() {
  POINT P{};
  if (!GetCursorPos(&P))
    return 0;
  MONITORINFO Want{};
  Want.cbSize = sizeof Want;
  if (!GetMonitorInfoW(MonitorFromPoint(P, MONITOR_DEFAULTTONEAREST), &Want))
    return 0;
  std::vector<TRect> Areas = MonitorWorkAreas();
  for (size_t I = 0; I < Areas.size(); ++I)
    if (Areas[I].Left == Want.rcWork.left && Areas[I].Top == Want.rcWork.top &&
        Areas[I].Right == Want.rcWork.right && Areas[I].Bottom == Want.rcWork.bottom)
      return static_cast<int>(I);
  return 0;
}

bool AnimationsWanted() {
  BOOL On = TRUE;
  if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &On, 0))
    return true;
  return On != FALSE;
}

} // namespace Platform
