#include "posix_descriptors.h"

#include <fcntl.h>

namespace Launcher {

int InheritedCopy(int Fd) {
  // F_DUPFD gives the lowest free number from its argument on, its copy without close-on-exec.
  return fcntl(Fd, F_DUPFD, 3);
}

} // namespace Launcher
