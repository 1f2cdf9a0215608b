// kernel32's part: the tick count and the last error.
#include <windows.h>

#include <time.h>

namespace {
thread_local DWORD LastError = 0;
} // namespace

DWORD GetTickCount() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return static_cast<DWORD>(static_cast<uint64_t>(T.tv_sec) * 1000 +
                            static_cast<uint64_t>(T.tv_nsec) / 1000000);
}

DWORD GetLastError() {
  return LastError;
}

void SetLastError(DWORD dwErrCode) {
  LastError = dwErrCode;
}
