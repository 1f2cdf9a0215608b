// Windows errors as EOSError, and text between UTF-8 and the system's UTF-16.
#pragma once
#include <windows.h>

#include <string>

namespace Win32 {

// Raises EOSError naming Call and the system's text for Error.
[[noreturn]] void RaiseOSError(const char* Call, DWORD Error);
// The same, for GetLastError().
[[noreturn]] void RaiseLastOSError(const char* Call);
// Exceptions from a message handler can't unwind through the system's frames: the window
// procedure keeps the first one here and the backend raises it again once the system call returns.
void KeepException();
void RethrowKept();

std::wstring Widen(const std::string& Text);
std::string Narrow(const std::wstring& Text);

} // namespace Win32
