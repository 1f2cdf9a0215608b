// Descriptors 0 to 2 held from the first instruction, before any static object or thread may open
// a file: started with one of them closed, the program would hand that number to the first file it
// opens (the X connection), write its messages into it, and pass it to the command as its stream.
#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor(101))) void HoldStandardDescriptors() {
  for (int Fd = 0; Fd <= 2; ++Fd) {
    if (fcntl(Fd, F_GETFD) >= 0)
      continue;
    // The lowest free number is Fd itself, as every lower one is open by now.
    const int Null = open("/dev/null", O_RDWR);
    if (Null >= 0 && Null != Fd) {
      dup2(Null, Fd);
      close(Null);
    }
  }
}

} // namespace
