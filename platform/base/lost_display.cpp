#include "lost_display.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>

namespace Platform {
namespace {
std::atomic<TDisplayLostHandler> Handler{nullptr};
int WatchedFd = -1;
bool (*WatchOver)() = nullptr;
} // namespace

void SetDisplayLostHandler(TDisplayLostHandler H) {
  Handler.store(H);
}

void DisplayLost(const char* Message, unsigned long Length) {
  (void)!write(STDERR_FILENO, Message, Length);
  if (TDisplayLostHandler H = Handler.load())
    H();
  _exit(1);
}

void SetOpeningWatch(int Fd, bool (*Over)()) {
  WatchedFd = Fd;
  WatchOver = Over;
}

bool OpeningNoLongerWanted() {
  if (WatchedFd < 0 || !WatchOver)
    return false;
  pollfd P{WatchedFd, POLLIN, 0};
  return poll(&P, 1, 0) > 0 && WatchOver();
}

} // namespace Platform
