// Text for the user of a GUI program started from a console, and its arguments in UTF-8.
#include <windows.h>

#include <shellapi.h>

#include "backend.h"
#include "errors.h"

namespace Platform {
using namespace Win32;

void WriteText(const std::string& Text, bool IsError) {
  // Redirected streams are used as they are; else the console of whoever started the program.
  HANDLE Out = GetStdHandle(IsError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD Type = Out && Out != INVALID_HANDLE_VALUE ? GetFileType(Out) : FILE_TYPE_UNKNOWN;
  if (Type == FILE_TYPE_DISK || Type == FILE_TYPE_PIPE) {
    DWORD Written = 0;
    WriteFile(Out, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr);
    return;
  }
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    HANDLE Console =
        CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (Console != INVALID_HANDLE_VALUE) {
      std::wstring Wide = Widen("\n" + Text);
      DWORD Written = 0;
      WriteConsoleW(Console, Wide.data(), static_cast<DWORD>(Wide.size()), &Written, nullptr);
      CloseHandle(Console);
      return;
    }
  }
  MessageBoxW(nullptr, Widen(Text).c_str(), L"splash", MB_OK | (IsError ? MB_ICONERROR : MB_ICONINFORMATION));
}

std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> Out;
  int Count = 0;
  wchar_t** Args = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (!Args)
    return Out;
  for (int I = 1; I < Count; ++I)
    Out.push_back(Narrow(Args[I]));
  LocalFree(Args);
  return Out;
}

} // namespace Platform
