// The system modules the subset provides, for LoadLibraryW and GetProcAddress. Its functions
// live in other files, so the table names whatever the linker binds them to.
#include <windows.h>

#include <cstring>
#include <iterator>
#include <span>
#include <string>

// What an HMODULE points to: one of the system modules the backend provides.
struct TExport {
  const char* Name;
  FARPROC Proc;
};
struct HINSTANCE__ {
  const char* Name;
  const TExport* Exports;
  size_t Count;
};

namespace WinApi {
namespace {

// Function pointers of any type travel as FARPROC, as on Windows.
template <class F> FARPROC Proc(F* Function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(Function));
}

// Built on first use: components look functions up while the program's statics are initialised.
std::span<const HINSTANCE__> Modules() {
  static const TExport User32[] = {
      {"UpdateLayeredWindow", Proc(&UpdateLayeredWindow)},
      {"GetWindowLongW", Proc(&GetWindowLongW)},
      {"SetWindowLongW", Proc(&SetWindowLongW)},
      {"SetTimer", Proc(&SetTimer)},
      {"KillTimer", Proc(&KillTimer)},
  };
  static const TExport Gdi32[] = {
      {"CreateDIBSection", Proc(&CreateDIBSection)}, {"CreateCompatibleDC", Proc(&CreateCompatibleDC)},
      {"SelectObject", Proc(&SelectObject)},         {"DeleteDC", Proc(&DeleteDC)},
      {"DeleteObject", Proc(&DeleteObject)},
  };
  static const TExport Kernel32[] = {
      {"LoadLibraryW", Proc(&LoadLibraryW)},     {"FreeLibrary", Proc(&FreeLibrary)},
      {"GetProcAddress", Proc(&GetProcAddress)}, {"GetTickCount", Proc(&GetTickCount)},
      {"GetLastError", Proc(&GetLastError)},     {"SetLastError", Proc(&SetLastError)},
  };
  static const HINSTANCE__ Table[] = {
      {"user32.dll", User32, std::size(User32)},
      {"gdi32.dll", Gdi32, std::size(Gdi32)},
      {"kernel32.dll", Kernel32, std::size(Kernel32)},
  };
  return Table;
}

const HINSTANCE__* FindModule(HMODULE Module) {
  for (const HINSTANCE__& M : Modules())
    if (&M == Module)
      return &M;
  return nullptr;
}

// Module names compare like Windows file names: any case, any directory, ".dll" implied.
std::string ModuleName(LPCWSTR Path) {
  std::string Name;
  for (; *Path; ++Path) {
    wchar_t C = *Path;
    if (C == L'\\' || C == L'/') {
      Name.clear();
      continue;
    }
    Name += C < 128 ? static_cast<char>(C >= L'A' && C <= L'Z' ? C - L'A' + L'a' : C) : '?';
  }
  if (Name.find('.') == std::string::npos)
    Name += ".dll";
  return Name;
}

} // namespace
} // namespace WinApi

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
  if (lpLibFileName) {
    const std::string Name = WinApi::ModuleName(lpLibFileName);
    for (const HINSTANCE__& M : WinApi::Modules())
      if (Name == M.Name)
        return const_cast<HMODULE>(&M);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE hLibModule) {
  if (WinApi::FindModule(hLibModule))
    return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  const HINSTANCE__* M = WinApi::FindModule(hModule);
  if (!M) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A value below 64K names an export by ordinal, which these modules don't number.
  if (reinterpret_cast<uintptr_t>(lpProcName) >= 0x10000)
    for (size_t I = 0; I < M->Count; ++I)
      if (std::strcmp(M->Exports[I].Name, lpProcName) == 0)
        return M->Exports[I].Proc;
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}
