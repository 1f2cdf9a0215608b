// kernel32's part: the tick count and the last error.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <time.h>

namespace {
thread_local DWORD LastError = 0;
} // namespace

// The fades wait for their next step by asking for the tick over and over. A caller asking a third
// time within the millisecond it was told twice sleeps until the next one, and is told that: such a
// wait costs no processor time that the program being announced, the X server or a compositor could
// use (spinning, the fade-in's 90 ms took 130 ms of processor time, and zenity's first window
// through the splash came at 1.12 times its time alone on two cores against 1.07-1.10 with the
// wait, medians of 40), and a fade's steps keep their spacing. The second answer is free: a step
// asks once to see that its time has come and once to note it, and a wait there held up every step
// by up to a millisecond, the fade-in's first one (the splash's first visible pixel) too.
DWORD GetTickCount() {
  thread_local uint64_t Told = 0;
  thread_local int TimesTold = 0;
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  uint64_t Ms = static_cast<uint64_t>(T.tv_sec) * 1000 + static_cast<uint64_t>(T.tv_nsec) / 1000000;
  if (Ms <= Told && TimesTold < 2) {
    ++TimesTold;
    return static_cast<DWORD>(Told);
  }
  if (Ms <= Told) {
    Ms = Told + 1;
    const timespec Next{static_cast<time_t>(Ms / 1000), static_cast<long>(Ms % 1000 * 1000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Next, nullptr) == EINTR) {
    }
  }
  Told = Ms;
  TimesTold = 1;
  return static_cast<DWORD>(Ms);
}

DWORD GetLastError() {
  return LastError;
}

void SetLastError(DWORD dwErrCode) {
  LastError = dwErrCode;
}
