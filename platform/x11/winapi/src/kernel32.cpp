// kernel32's part: the tick count and the last error.
#include <windows.h>

#include <sched.h>
#include <time.h>

namespace {
thread_local DWORD LastError = 0;
} // namespace

// The fades wait for the next step by asking for the tick over and over: each asking lets anything
// else ready to run have the processor first, so that a compositor showing the steps is not starved.
DWORD GetTickCount() {
  sched_yield();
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
