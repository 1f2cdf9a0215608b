#include "sysutils.h"

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cstdarg>
#include <cstdio>

// Windows formats with the system's own printf (msvcrt), called by name: the C++ runtime's headers
// turn on mingw's C99 printf for all C++ code (__USE_MINGW_ANSI_STDIO), which would add 20 KB to
// the program for conversions no message uses. The program calls no other printf.
std::string Format(const char* Fmt, ...) {
  va_list Args;
  va_start(Args, Fmt);
  va_list Copy;
  va_copy(Copy, Args);
#ifdef __MINGW32__
  int Len = _vscprintf(Fmt, Copy);
#else
  int Len = std::vsnprintf(nullptr, 0, Fmt, Copy);
#endif
  va_end(Copy);
  std::string Result;
  if (Len > 0) {
    Result.resize(static_cast<size_t>(Len) + 1);
#ifdef __MINGW32__
    _vsnprintf(Result.data(), Result.size(), Fmt, Args);
#else
    std::vsnprintf(Result.data(), Result.size(), Fmt, Args);
#endif
    Result.resize(static_cast<size_t>(Len));
  }
  va_end(Args);
  return Result;
}

void RaiseListIndexError(int64_t Index) {
  throw EListError(Format("List index out of bounds (%lld)", static_cast<long long>(Index)));
}

bool SameText(const std::string& A, const std::string& B) {
  if (A.size() != B.size())
    return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I])))
      return false;
  return true;
}

void PrefaultPages(void* P, size_t Bytes) {
#ifdef __linux__
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it
#endif
  // Pages smaller than this would cost more in the call than in their faults.
  constexpr size_t Worthwhile = 64 * 1024;
  if (!P || Bytes < Worthwhile)
    return;
  const auto Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t Start = (reinterpret_cast<uintptr_t>(P) + Page - 1) / Page * Page;
  const uintptr_t End = (reinterpret_cast<uintptr_t>(P) + Bytes) / Page * Page;
  if (End > Start)
    madvise(reinterpret_cast<void*>(Start), End - Start, MADV_POPULATE_WRITE);
#else
  (void)P;
  (void)Bytes;
#endif
}

bool FirstPageResident(const void* P, size_t Bytes) {
#ifdef __linux__
  const auto Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t Start = (reinterpret_cast<uintptr_t>(P) + Page - 1) / Page * Page;
  unsigned char In = 0;
  return P && Start + Page <= reinterpret_cast<uintptr_t>(P) + Bytes &&
         mincore(reinterpret_cast<void*>(Start), Page, &In) == 0 && (In & 1);
#else
  (void)P;
  (void)Bytes;
  return false;
#endif
}

void DiscardPages(void* P, size_t Bytes) {
#ifdef __linux__
  const auto Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t Start = (reinterpret_cast<uintptr_t>(P) + Page - 1) / Page * Page;
  const uintptr_t End = (reinterpret_cast<uintptr_t>(P) + Bytes) / Page * Page;
  if (P && End > Start)
    madvise(reinterpret_cast<void*>(Start), End - Start, MADV_DONTNEED);
#else
  (void)P;
  (void)Bytes;
#endif
}
