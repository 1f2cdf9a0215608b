#include "lost_display.h"

#include <unistd.h>

#include <atomic>

namespace Platform {
namespace {
std::atomic<TDisplayLostHandler> Handler{nullptr};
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

} // namespace Platform
