// The descriptor the command inherits as its status channel: where it lands, and that it never
// takes a number another thread has just been given.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "posix_descriptors.h"

namespace {

int LowestFreeFrom3() {
  int N = 3;
  while (fcntl(N, F_GETFD) >= 0)
    ++N;
  return N;
}

// The copy lands on the lowest free number from 3, wherever other descriptors leave it, and the
// command inherits it.
TEST(InheritedCopy, IsTheLowestFreeNumberFrom3WithoutCloseOnExec) {
  // (the lowest free numbers held for the case, the one of them given back again or -1)
  const struct {
    const char* Name;
    int Held, GivenBack;
  } Cases[] = {
      {"the lowest free", 0, -1},
      {"past those in use", 3, -1},
      {"into a gap", 3, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    int Pipe[2];
    ASSERT_EQ(pipe2(Pipe, O_CLOEXEC), 0);
    std::vector<int> Held;
    for (int I = 0; I < C.Held; ++I)
      Held.push_back(fcntl(0, F_DUPFD_CLOEXEC, 3));
    if (C.GivenBack >= 0) {
      close(Held[static_cast<size_t>(C.GivenBack)]);
      Held.erase(Held.begin() + C.GivenBack);
    }
    const int Expected = LowestFreeFrom3();
    const int Copy = Launcher::InheritedCopy(Pipe[1]);
    EXPECT_EQ(Copy, Expected);
    EXPECT_EQ(fcntl(Copy, F_GETFD) & FD_CLOEXEC, 0);
    // The copy is the pipe's write end.
    ASSERT_EQ(write(Copy, "x", 1), 1);
    char Byte = 0;
    EXPECT_EQ(read(Pipe[0], &Byte, 1), 1);
    for (int Fd : Held)
      close(Fd);
    close(Copy);
    close(Pipe[0]);
    close(Pipe[1]);
  }
}

// While another thread opens and checks sockets (as the display connection opens while the
// command is prepared), no copy ever replaces one of them.
TEST(InheritedCopy, NeverTakesANumberAnotherThreadIsGivenMeanwhile) {
  std::atomic<bool> Stop{false};
  std::atomic<long> Replaced{0}, Opened{0};
  std::thread Other([&] {
    while (!Stop) {
      const int S = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      struct stat St {};
      if (S < 0 || fstat(S, &St) != 0 || !S_ISSOCK(St.st_mode))
        ++Replaced;
      ++Opened;
      close(S);
    }
  });
  for (int I = 0; I < 20000; ++I) {
    int Pipe[2];
    ASSERT_EQ(pipe2(Pipe, O_CLOEXEC), 0);
    const int Copy = Launcher::InheritedCopy(Pipe[1]);
    close(Pipe[1]);
    close(Pipe[0]);
    if (Copy >= 0)
      close(Copy);
  }
  Stop = true;
  Other.join();
  EXPECT_EQ(Replaced, 0) << "of " << Opened << " sockets";
}

} // namespace
