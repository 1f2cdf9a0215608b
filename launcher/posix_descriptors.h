// Descriptors the command inherits from the splash (POSIX).
#pragma once

namespace Launcher {

// A copy of Fd the command inherits (close-on-exec cleared) at the lowest number from 3 that
// nothing uses, which is from 3 to 9 while one of those is free (Debian's /bin/sh reads one digit
// in ">&N"); -1 when none can be had. Taken in one call: a number found free and taken after could
// meanwhile have gone to another thread's descriptor (the display connection's socket, opened
// while the command is prepared), which the copy would then silently replace.
int InheritedCopy(int Fd);

} // namespace Launcher
