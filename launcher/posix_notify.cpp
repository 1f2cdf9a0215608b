#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "notify.h"
#include "options.h"

namespace Launcher {

void NotifySplash(const std::string& Line) {
  if (DisabledByEnvironment(std::getenv("SPLASH_DISABLE")))
    return;
  const char* Fd = std::getenv("SPLASH_FD");
  if (!Fd || !*Fd || std::strspn(Fd, "0123456789") != std::strlen(Fd) || std::strlen(Fd) > 4)
    return;
  const int F = std::atoi(Fd);
  // Only a pipe is the splash's: a descriptor the caller reused for something else is left alone.
  struct stat St;
  if (fstat(F, &St) != 0 || !S_ISFIFO(St.st_mode))
    return;
  // A splash that has gone closed the reading end: the write fails rather than ending this program.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string Out = Line + "\n";
  size_t Done = 0;
  while (Done < Out.size()) {
    ssize_t N = write(F, Out.data() + Done, Out.size() - Done);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      return;
    Done += static_cast<size_t>(N);
  }
}

} // namespace Launcher
