// The command on Windows: a process in a job object, and its end.
#include "win32_process.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "backend.h"
#include "commandline.h"
#include "errors.h"
#include "process.h"

namespace Launcher {
namespace {

HANDLE Job = nullptr;
HANDLE Process = nullptr;
bool EndWatched = false;

// The system's text for Error with its inserts (%1, %2, ...) filled with Name, never shown bare.
std::string SystemText(DWORD Error, const std::string& Name) {
  wchar_t* Text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, Error, 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
  std::string Raw = Text ? Win32::Narrow(Text) : "error " + std::to_string(Error);
  if (Text)
    LocalFree(Text);
  std::string S;
  for (size_t I = 0; I < Raw.size(); ++I) {
    if (Raw[I] == '%' && I + 1 < Raw.size() && Raw[I + 1] >= '1' && Raw[I + 1] <= '9') {
      S += Name;
      ++I;
      // An insert may carry a format, as in %1!s!.
      if (I + 1 < Raw.size() && Raw[I + 1] == '!') {
        const size_t End = Raw.find('!', I + 2);
        if (End != std::string::npos)
          I = End;
      }
    } else {
      S += Raw[I];
    }
  }
  while (!S.empty() && (S.back() == '\n' || S.back() == '\r' || S.back() == '.' || S.back() == ' '))
    S.pop_back();
  return S;
}

// The standard handles this process has, each once: the only ones the command inherits.
std::vector<HANDLE> StandardHandles() {
  std::vector<HANDLE> Out;
  for (DWORD Which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE H = GetStdHandle(Which);
    DWORD Flags = 0;
    if (!H || H == INVALID_HANDLE_VALUE || !GetHandleInformation(H, &Flags))
      continue;
    bool Seen = false;
    for (HANDLE O : Out)
      Seen = Seen || O == H;
    if (Seen)
      continue;
    // Inherited as before: a handle the list names must be inheritable.
    if (!(Flags & HANDLE_FLAG_INHERIT))
      SetHandleInformation(H, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    Out.push_back(H);
  }
  return Out;
}

// An attribute list naming the handles the command may inherit; empty when it can't be made.
class THandleList {
public:
  explicit THandleList(std::vector<HANDLE> Handles) : FHandles(std::move(Handles)) {
    SIZE_T Size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &Size);
    FStorage.resize(Size);
    auto* List = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(FStorage.data());
    if (FHandles.empty() || !InitializeProcThreadAttributeList(List, 1, 0, &Size))
      return;
    FInitialized = true;
    if (UpdateProcThreadAttribute(List, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, FHandles.data(),
                                  FHandles.size() * sizeof(HANDLE), nullptr, nullptr))
      FList = List;
  }
  ~THandleList() {
    if (FInitialized)
      DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(FStorage.data()));
  }
  THandleList(const THandleList&) = delete;
  THandleList& operator=(const THandleList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return FList; }

private:
  std::vector<HANDLE> FHandles;
  std::vector<unsigned char> FStorage;
  bool FInitialized = false;
  LPPROC_THREAD_ATTRIBUTE_LIST FList = nullptr;
};

} // namespace

std::vector<DWORD> CommandProcesses() {
  std::vector<DWORD> Out;
  if (Process)
    Out.push_back(GetProcessId(Process));
  if (!Job)
    return Out;
  // As many as the job holds, however many that is: the buffer grows until the list fits.
  DWORD Room = 64;
  for (int Try = 0; Try < 8; ++Try) {
    const size_t Bytes = offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList) + Room * sizeof(ULONG_PTR);
    std::vector<ULONG_PTR> Buffer((Bytes + sizeof(ULONG_PTR) - 1) / sizeof(ULONG_PTR));
    auto* List = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(Buffer.data());
    const BOOL Ok = QueryInformationJobObject(Job, JobObjectBasicProcessIdList, List,
                                              static_cast<DWORD>(Buffer.size() * sizeof(ULONG_PTR)), nullptr);
    if ((!Ok && GetLastError() == ERROR_MORE_DATA) ||
        (Ok && List->NumberOfProcessIdsInList < List->NumberOfAssignedProcesses)) {
      Room = std::max<DWORD>(Room * 2, List->NumberOfAssignedProcesses + 16);
      continue;
    }
    if (!Ok)
      break;
    for (DWORD I = 0; I < List->NumberOfProcessIdsInList; ++I)
      Out.push_back(static_cast<DWORD>(List->ProcessIdList[I]));
    break;
  }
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
  STARTUPINFOEXW Si{};
  Si.StartupInfo.cb = sizeof Si;
  // Of this process's handles only the standard ones reach the command.
  THandleList Inherited(StandardHandles());
  Si.lpAttributeList = Inherited.Get();
  PROCESS_INFORMATION Pi{};
  // Suspended until it is in the job, so that not even its first child escapes the watch.
  if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, Inherited.Get() ? TRUE : FALSE,
                      CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &Si.StartupInfo,
                      &Pi)) {
    DWORD Error = GetLastError();
    bool NotFound = Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ||
                    Error == ERROR_INVALID_NAME || Error == ERROR_BAD_PATHNAME;
    R.ExitCode = NotFound ? 127 : 126;
    R.Message = Args[0] + ": " + (NotFound ? std::string("command not found") : SystemText(Error, Args[0]));
    return R;
  }
  Job = CreateJobObjectW(nullptr, nullptr);
  if (Job && !AssignProcessToJobObject(Job, Pi.hProcess)) {
    // Already in a job that allows no other: its own process is still matched.
    CloseHandle(Job);
    Job = nullptr;
  }
  // The splash never takes the foreground: the command may, so its window comes up in front with the focus.
  AllowSetForegroundWindow(Pi.dwProcessId);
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

bool CommandRunning() {
  return Process && WaitForSingleObject(Process, 0) == WAIT_TIMEOUT;
}

int WaitCommand() {
  if (!Process)
    return 127;
  // The status channel is read on meanwhile, so the command's writers never block.
  Platform::WaitWatching(Process);
  DWORD Code = 1;
  GetExitCodeProcess(Process, &Code);
  return static_cast<int>(Code);
}

} // namespace Launcher
