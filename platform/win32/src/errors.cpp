#include "errors.h"

#include <exception>

#include "sysutils.h"

namespace Win32 {
namespace {
std::exception_ptr Kept;
}

void KeepException() {
  if (!Kept)
    Kept = std::current_exception();
}

void RethrowKept() {
  if (!Kept)
    return;
  std::exception_ptr E = Kept;
  Kept = nullptr;
  std::rethrow_exception(E);
}

std::wstring Widen(const std::string& Text) {
  if (Text.empty())
    return {};
  int Count = MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring Wide(static_cast<size_t>(Count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Wide.data(), Count);
  return Wide;
}

std::string Narrow(const std::wstring& Text) {
  if (Text.empty())
    return {};
  int Count = WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0, nullptr,
                                  nullptr);
  std::string Narrowed(static_cast<size_t>(Count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Narrowed.data(), Count, nullptr,
                      nullptr);
  return Narrowed;
}

void RaiseOSError(const char* Call, DWORD Error) {
  // Some calls fail without setting an error (CreateWindowExW under Wine without a display), and
  // the system's text for 0 says the operation succeeded.
  if (Error == ERROR_SUCCESS)
    throw EOSError(Format("%s failed; the system gave no reason", Call));
  wchar_t* Buffer = nullptr;
  DWORD Length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, Error, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
  std::wstring Text = Length ? std::wstring(Buffer, Length) : std::wstring();
  if (Buffer)
    LocalFree(Buffer);
  while (!Text.empty() &&
         (Text.back() == L'\n' || Text.back() == L'\r' || Text.back() == L' ' || Text.back() == L'.'))
    Text.pop_back();
  std::string Reason =
      Text.empty() ? Format("system error %lu", static_cast<unsigned long>(Error)) : Narrow(Text);
  throw EOSError(Format("%s failed: %s", Call, Reason.c_str()));
}

void RaiseLastOSError(const char* Call) {
  RaiseOSError(Call, GetLastError());
}

} // namespace Win32
