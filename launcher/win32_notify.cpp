#include <windows.h>

#include <cstdlib>
#include <string>

#include "notify.h"
#include "options.h"

namespace Launcher {
namespace {

std::wstring Variable(const wchar_t* Name) {
  DWORD N = GetEnvironmentVariableW(Name, nullptr, 0);
  if (N == 0)
    return {};
  std::wstring V(N, L'\0');
  V.resize(GetEnvironmentVariableW(Name, V.data(), N));
  return V;
}

} // namespace

void NotifySplash(const std::string& Line) {
  if (DisabledByEnvironment(std::getenv("SPLASH_DISABLE")))
    return;
  const std::wstring Name = Variable(L"SPLASH_PIPE");
  // Only a pipe on this machine is the splash's.
  if (Name.rfind(L"\\\\.\\pipe\\", 0) != 0)
    return;
  HANDLE Pipe = INVALID_HANDLE_VALUE;
  // Every instance may be taken for a moment by another writer; a second is plenty to wait.
  for (int Try = 0; Try < 10; ++Try) {
    Pipe =
        CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, SECURITY_IDENTIFICATION, nullptr);
    if (Pipe != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PIPE_BUSY)
      break;
    WaitNamedPipeW(Name.c_str(), 100);
  }
  if (Pipe == INVALID_HANDLE_VALUE)
    return;
  const std::string Out = Line + "\n";
  DWORD Written = 0;
  WriteFile(Pipe, Out.data(), static_cast<DWORD>(Out.size()), &Written, nullptr);
  CloseHandle(Pipe);
}

} // namespace Launcher
