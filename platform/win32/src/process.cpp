// The started command on Windows: a process in a job object, its windows, its end.
#include <windows.h>

#include <map>
#include <vector>

#include "backend.h"
#include "commandline.h"
#include "errors.h"
#include "sysutils.h"

namespace Win32 {
namespace {

HANDLE Job = nullptr;
HANDLE Process = nullptr;
Platform::TCommandEvents Events;
bool ShownSent = false;
bool ExitedSent = false;
HWINEVENTHOOK Hook = nullptr;
UINT_PTR Sweep = 0;
// Wine delivers no out-of-context show events for other processes' windows: there the sweep alone
// finds the window, so it runs about once a frame.
constexpr UINT SweepPeriod = 20;

std::map<UINT_PTR, std::function<void()>>& Alarms() {
  static std::map<UINT_PTR, std::function<void()>> A;
  return A;
}

// The command and every process it started (the job holds them all).
std::vector<DWORD> CommandProcesses() {
  std::vector<DWORD> Out;
  if (Process)
    Out.push_back(GetProcessId(Process));
  if (!Job)
    return Out;
  struct {
    JOBOBJECT_BASIC_PROCESS_ID_LIST List;
    ULONG_PTR More[255];
  } Ids{};
  Ids.List.NumberOfAssignedProcesses = 256;
  if (!QueryInformationJobObject(Job, JobObjectBasicProcessIdList, &Ids, sizeof Ids, nullptr))
    return Out;
  for (DWORD I = 0; I < Ids.List.NumberOfProcessIdsInList && I < 256; ++I)
    Out.push_back(static_cast<DWORD>(Ids.List.ProcessIdList[I]));
  return Out;
}

bool IsCommandWindow(HWND Wnd, const std::vector<DWORD>& Pids) {
  if (!Wnd || GetAncestor(Wnd, GA_ROOT) != Wnd || !IsWindowVisible(Wnd))
    return false;
  DWORD Pid = 0;
  GetWindowThreadProcessId(Wnd, &Pid);
  if (Pid == GetCurrentProcessId())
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
  if (Events.Shown)
    Events.Shown();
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

// The safety net under the event hook, and the watch on the command's end.
void CALLBACK OnSweep(HWND, UINT, UINT_PTR, DWORD) {
  if (!ShownSent) {
    TSweep S{CommandProcesses()};
    EnumWindows(SweepOne, reinterpret_cast<LPARAM>(&S));
    if (S.Found)
      SendShown();
  }
  if (!ExitedSent && Process && WaitForSingleObject(Process, 0) == WAIT_OBJECT_0) {
    ExitedSent = true;
    if (Events.Exited)
      Events.Exited();
  }
}

void CALLBACK OnAlarm(HWND, UINT, UINT_PTR Id, DWORD) {
  KillTimer(nullptr, Id);
  auto It = Alarms().find(Id);
  if (It == Alarms().end())
    return;
  auto Fire = std::move(It->second);
  Alarms().erase(It);
  try {
    Fire();
  } catch (...) {
    KeepException();
  }
}

std::string SystemText(DWORD Error) {
  wchar_t* Text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, Error, 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
  std::string S = Text ? Narrow(Text) : "error " + std::to_string(Error);
  if (Text)
    LocalFree(Text);
  while (!S.empty() && (S.back() == '\n' || S.back() == '\r' || S.back() == '.'))
    S.pop_back();
  return S;
}

} // namespace
} // namespace Win32

namespace Platform {
using namespace Win32;

TStartResult StartCommand(const std::vector<std::string>& Args) {
  TStartResult R;
  if (Args.empty() || Process) {
    R.ExitCode = 127;
    R.Message = "no command to start";
    return R;
  }
  std::wstring Line = Widen(QuoteWindowsCommandLine(Args));
  STARTUPINFOW Si{};
  Si.cb = sizeof Si;
  PROCESS_INFORMATION Pi{};
  // Suspended until it is in the job, so that not even its first child escapes the watch.
  if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &Si,
                      &Pi)) {
    DWORD Error = GetLastError();
    bool NotFound = Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ||
                    Error == ERROR_INVALID_NAME || Error == ERROR_BAD_PATHNAME;
    R.ExitCode = NotFound ? 127 : 126;
    R.Message = Args[0] + ": " + (NotFound ? std::string("command not found") : SystemText(Error));
    return R;
  }
  Job = CreateJobObjectW(nullptr, nullptr);
  if (Job && !AssignProcessToJobObject(Job, Pi.hProcess)) {
    // Already in a job that allows no other: its own process is still matched.
    CloseHandle(Job);
    Job = nullptr;
  }
  ResumeThread(Pi.hThread);
  CloseHandle(Pi.hThread);
  Process = Pi.hProcess;
  R.Started = true;
  return R;
}

void WatchCommand(TCommandEvents E) {
  Events = std::move(E);
  Hook = SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_SHOW, nullptr, OnShow, 0, 0,
                         WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  Sweep = SetTimer(nullptr, 0, SweepPeriod, OnSweep);
  if (!Sweep)
    RaiseLastOSError("SetTimer");
}

int WaitCommand() {
  if (Hook)
    UnhookWinEvent(Hook);
  Hook = nullptr;
  if (Sweep)
    KillTimer(nullptr, Sweep);
  Sweep = 0;
  if (!Process)
    return 127;
  WaitForSingleObject(Process, INFINITE);
  DWORD Code = 1;
  GetExitCodeProcess(Process, &Code);
  return static_cast<int>(Code);
}

TAlarmId SetAlarm(unsigned Ms, std::function<void()> Fire) {
  UINT_PTR Id = SetTimer(nullptr, 0, Ms ? Ms : 1, OnAlarm);
  if (!Id)
    RaiseLastOSError("SetTimer");
  Alarms()[Id] = std::move(Fire);
  return Id;
}

void CancelAlarm(TAlarmId Id) {
  KillTimer(nullptr, Id);
  Alarms().erase(Id);
}

} // namespace Platform
