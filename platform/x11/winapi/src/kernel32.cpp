// kernel32's part: the tick count and the last error.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <time.h>

namespace {
thread_local DWORD LastError = 0;
} // namespace

// The fades wait for their next step by asking for the tick over and over. A caller asking again
// within the millisecond it was last told sleeps until the next one, and is told that: such a wait
// costs no processor time that the program being announced, the X server or a compositor could use
// (spinning, the fade-in's 90 ms took 130 ms of processor time, and zenity's first window through
// the splash came at 1.12 times its time alone on two cores against 1.07-1.10 now, medians of 40),
// and a fade's steps keep their spacing.
DWORD GetTickCount() {
  thread_local uint64_t Told = 0;
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  uint64_t Ms = static_cast<uint64_t>(T.tv_sec) * 1000 + static_cast<uint64_t>(T.tv_nsec) / 1000000;
  if (Ms <= Told) {
    Ms = Told + 1;
    const timespec Next{static_cast<time_t>(Ms / 1000), static_cast<long>(Ms % 1000 * 1000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Next, nullptr) == EINTR) {
    }
  }
  Told = Ms;
  return static_cast<DWORD>(Ms);
}

DWORD GetLastError() {
  return LastError;
}

void SetLastError(DWORD dwErrCode) {
  LastError = dwErrCode;
}
