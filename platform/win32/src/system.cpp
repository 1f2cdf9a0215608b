// The message loop and what the system knows beyond one window.
#include <windows.h>

#include <vector>

#include "backend.h"
#include "errors.h"

namespace Win32 {
namespace {

struct TWatchedHandle {
  HANDLE Handle;
  std::function<void()> Signalled;
};
std::vector<TWatchedHandle> Watched;

// A thread timer's procedure too goes through DispatchMessageW: Wine's WM_TIMER carries a handle to
// it, not its address. What a callback raises it keeps (CallFromSystem), and it comes out here.
void Dispatch(MSG& M) {
  TranslateMessage(&M);
  DispatchMessageW(&M);
  RethrowKept();
}

std::vector<HANDLE> WatchedHandles() {
  std::vector<HANDLE> H;
  for (const TWatchedHandle& W : Watched)
    H.push_back(W.Handle);
  return H;
}

// The watcher may unwatch itself: it runs from a copy.
void CallWatcher(HANDLE Handle) {
  for (const TWatchedHandle& W : Watched)
    if (W.Handle == Handle) {
      auto Call = W.Signalled;
      Call();
      return;
    }
}

// Calls the watchers of the handles signalled now.
void CallSignalled() {
  for (HANDLE H : WatchedHandles())
    if (WaitForSingleObject(H, 0) == WAIT_OBJECT_0)
      CallWatcher(H);
}

} // namespace
} // namespace Win32

namespace Platform {

// user32 needs no connection made.
void PrepareDisplay() {}
int BeforeExit(int Code) {
  return Code;
}
using namespace Win32;

int RunMessageLoop() {
  MSG M;
  for (;;) {
    while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
      if (M.message == WM_QUIT)
        return static_cast<int>(M.wParam);
      Dispatch(M);
    }
    std::vector<HANDLE> H = WatchedHandles();
    DWORD Got = MsgWaitForMultipleObjectsEx(static_cast<DWORD>(H.size()), H.data(), INFINITE, QS_ALLINPUT,
                                            MWMO_INPUTAVAILABLE);
    if (Got == WAIT_FAILED)
      RaiseLastOSError("MsgWaitForMultipleObjectsEx");
    if (Got - WAIT_OBJECT_0 < H.size())
      CallWatcher(H[Got - WAIT_OBJECT_0]);
  }
}

void ProcessMessages() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
    if (M.message == WM_QUIT) {
      // Left for the message loop to take.
      PostQuitMessage(static_cast<int>(M.wParam));
      return;
    }
    Dispatch(M);
  }
  CallSignalled();
}

void CallFromSystem(const std::function<void()>& Call) {
  try {
    Call();
  } catch (...) {
    KeepException();
  }
}

void PostQuit(int ExitCode) {
  PostQuitMessage(ExitCode);
}

void WatchHandle(void* Handle, std::function<void()> Signalled) {
  UnwatchHandle(Handle);
  Watched.push_back({Handle, std::move(Signalled)});
}

void UnwatchHandle(void* Handle) {
  std::erase_if(Watched, [&](const TWatchedHandle& W) { return W.Handle == Handle; });
}

void WaitWatching(void* Handle) {
  for (;;) {
    std::vector<HANDLE> H = WatchedHandles();
    H.insert(H.begin(), Handle);
    DWORD Got = WaitForMultipleObjects(static_cast<DWORD>(H.size()), H.data(), FALSE, INFINITE);
    if (Got == WAIT_OBJECT_0)
      return;
    if (Got == WAIT_FAILED) {
      WaitForSingleObject(Handle, INFINITE);
      return;
    }
    CallSignalled();
  }
}

TShiftState ShiftState() {
  TShiftState S = 0;
  if (GetKeyState(VK_SHIFT) < 0)
    S |= ssShift;
  if (GetKeyState(VK_MENU) < 0)
    S |= ssAlt;
  if (GetKeyState(VK_CONTROL) < 0)
    S |= ssCtrl;
  if (GetKeyState(VK_LBUTTON) < 0)
    S |= ssLeft;
  if (GetKeyState(VK_RBUTTON) < 0)
    S |= ssRight;
  if (GetKeyState(VK_MBUTTON) < 0)
    S |= ssMiddle;
  return S;
}

TRect PrimaryMonitorRect() {
  HMONITOR Monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO Info{};
  Info.cbSize = sizeof Info;
  if (!GetMonitorInfoW(Monitor, &Info))
    RaiseLastOSError("GetMonitorInfoW");
  return {Info.rcMonitor.left, Info.rcMonitor.top, Info.rcMonitor.right, Info.rcMonitor.bottom};
}

void ReportFatalError(const std::string& Title, const std::string& Message) {
  MessageBoxW(nullptr, Widen(Message).c_str(), Widen(Title).c_str(), MB_OK | MB_ICONERROR);
}

bool FindProgramResource(const std::string& Name, const uint8_t** Data, size_t* Size) {
  HRSRC Info = FindResourceW(nullptr, Win32::Widen(Name).c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!Info)
    return false;
  HGLOBAL Loaded = LoadResource(nullptr, Info);
  if (!Loaded)
    Win32::RaiseLastOSError("LoadResource");
  const void* Bytes = LockResource(Loaded);
  if (!Bytes)
    Win32::RaiseLastOSError("LockResource");
  *Data = static_cast<const uint8_t*>(Bytes);
  *Size = SizeofResource(nullptr, Info);
  return true;
}

} // namespace Platform
