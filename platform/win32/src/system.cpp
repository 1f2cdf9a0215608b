// The message loop and what the system knows beyond one window.
#include <windows.h>

#include "backend.h"
#include "errors.h"

namespace Platform {

// user32 needs no connection made.
void PrepareDisplay() {}
using namespace Win32;

int RunMessageLoop() {
  MSG M;
  for (;;) {
    BOOL Got = GetMessageW(&M, nullptr, 0, 0);
    if (Got == -1)
      RaiseLastOSError("GetMessageW");
    if (!Got)
      return static_cast<int>(M.wParam);
    TranslateMessage(&M);
    DispatchMessageW(&M);
    RethrowKept();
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
    TranslateMessage(&M);
    DispatchMessageW(&M);
    RethrowKept();
  }
}

void PostQuit(int ExitCode) {
  PostQuitMessage(ExitCode);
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
