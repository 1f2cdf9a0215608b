// The command's first top-level window on Windows: an event hook on windows shown, and a sweep
// of the desktop's windows under it.
#include "win32_window_hook.h"

#include <windows.h>

#include "backend.h"
#include "errors.h"
#include "win32_process.h"

namespace Launcher {
namespace {

// Wine delivers no out-of-context show events for other processes' windows: there the sweep alone
// finds the window, so it runs about once a frame.
constexpr UINT SweepPeriod = 20;

TReady Ready;
bool ShownSent = false;

bool IsCommandWindow(HWND Wnd, const std::vector<DWORD>& Pids) {
  if (!Wnd || GetAncestor(Wnd, GA_ROOT) != Wnd || !IsWindowVisible(Wnd))
    return false;
  DWORD Pid = 0;
  GetWindowThreadProcessId(Wnd, &Pid);
  if (Pid == GetCurrentProcessId())
    return false;
  // A batch file's console, made for the command by the system, is not the command's own window
  // (Wine's console host names its class differently).
  wchar_t Class[32];
  if (GetClassNameW(Wnd, Class, 32) &&
      (lstrcmpW(Class, L"ConsoleWindowClass") == 0 || lstrcmpW(Class, L"WineConsoleClass") == 0))
    return false;
  for (DWORD P : Pids)
    if (P == Pid)
      return true;
  return false;
}

void SendShown() {
  if (ShownSent)
    return;
  ShownSent = true;
  if (Ready)
    Platform::CallFromSystem(Ready);
}

void CALLBACK OnShow(HWINEVENTHOOK, DWORD, HWND Wnd, LONG Object, LONG Child, DWORD, DWORD) {
  if (Object == OBJID_WINDOW && Child == CHILDID_SELF && IsCommandWindow(Wnd, CommandProcesses()))
    SendShown();
}

struct TSweep {
  std::vector<DWORD> Pids;
  bool Found = false;
};

BOOL CALLBACK SweepOne(HWND Wnd, LPARAM Data) {
  auto* S = reinterpret_cast<TSweep*>(Data);
  S->Found = IsCommandWindow(Wnd, S->Pids);
  return !S->Found;
}

// The safety net under the event hook.
void CALLBACK OnSweep(HWND, UINT, UINT_PTR, DWORD) {
  if (ShownSent)
    return;
  TSweep S{CommandProcesses()};
  EnumWindows(SweepOne, reinterpret_cast<LPARAM>(&S));
  if (S.Found)
    SendShown();
}

class TWindowHook : public TReadinessSource {
public:
  TWindowHook() {
    FHook = SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_SHOW, nullptr, OnShow, 0, 0,
                            WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    FSweep = SetTimer(nullptr, 0, SweepPeriod, OnSweep);
    if (!FSweep)
      Win32::RaiseLastOSError("SetTimer");
  }
  ~TWindowHook() override {
    if (FHook)
      UnhookWinEvent(FHook);
    KillTimer(nullptr, FSweep);
    Ready = nullptr;
  }

private:
  HWINEVENTHOOK FHook = nullptr;
  UINT_PTR FSweep = 0;
};

} // namespace

std::unique_ptr<TReadinessSource> WatchWin32WindowShow(TReady R) {
  Ready = std::move(R);
  return std::make_unique<TWindowHook>();
}

} // namespace Launcher
