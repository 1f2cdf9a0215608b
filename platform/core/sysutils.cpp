/*
 * Formats text printf-style into a std::string, raises the list index error with it, and compares
 * strings ignoring case.
 */
#include "sysutils.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

std::string Format(const char* Fmt, ...) {
  va_list Args;
  va_start(Args, Fmt);
  // Measuring uses up an argument list, so it gets a copy and Args stays fresh for the writing
  // pass.
  va_list Copy;
  va_copy(Copy, Args);
  int Len = std::vsnprintf(nullptr, 0, Fmt, Copy);
  va_end(Copy);
  std::string Result;
  if (Len > 0) {
    // The extra byte takes vsnprintf's terminating zero.
    Result.resize(static_cast<size_t>(Len) + 1);
    std::vsnprintf(Result.data(), Result.size(), Fmt, Args);
    Result.resize(static_cast<size_t>(Len));
  }
  va_end(Args);
  return Result;
}

void RaiseListIndexError(int64_t Index) {
  throw EListError(Format("List index out of bounds (%lld)", static_cast<long long>(Index)));
}

bool SameText(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I])))
      return false;
  return true;
}
