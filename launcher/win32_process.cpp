// The command on Windows: a process in a job object, and its end.
#include "win32_process.h"

#include <windows.h>

#include "backend.h"
#include "commandline.h"
#include "errors.h"
#include "process.h"

namespace Launcher {
namespace {

HANDLE Job = nullptr;
HANDLE Process = nullptr;
bool EndWatched = false;

std::string SystemText(DWORD Error) {
  wchar_t* Text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, Error, 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
  std::string S = Text ? Win32::Narrow(Text) : "error " + std::to_string(Error);
  if (Text)
    LocalFree(Text);
  while (!S.empty() && (S.back() == '\n' || S.back() == '\r' || S.back() == '.'))
    S.pop_back();
  return S;
}

} // namespace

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

TStartResult StartCommand(const std::vector<std::string>& Args, const TEnvironment& Env) {
  TStartResult R;
  if (Args.empty() || Process) {
    R.ExitCode = 127;
    R.Message = "no command to start";
    return R;
  }
  // The command inherits this process's environment, so the changes are made here.
  for (const auto& [Name, Value] : Env)
    SetEnvironmentVariableW(Win32::Widen(Name).c_str(), Win32::Widen(Value).c_str());
  std::wstring Line = Win32::Widen(QuoteWindowsCommandLine(Args));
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

void OnCommandEnd(std::function<void()> Ended) {
  if (!Process)
    return;
  EndWatched = true;
  Platform::WatchHandle(Process, [Ended = std::move(Ended)] {
    StopCommandEndWatch();
    Ended();
  });
}

void StopCommandEndWatch() {
  if (EndWatched)
    Platform::UnwatchHandle(Process);
  EndWatched = false;
}

int WaitCommand() {
  if (!Process)
    return 127;
  WaitForSingleObject(Process, INFINITE);
  DWORD Code = 1;
  GetExitCodeProcess(Process, &Code);
  return static_cast<int>(Code);
}

} // namespace Launcher
