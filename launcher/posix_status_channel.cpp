// The status channel on POSIX: a pipe whose write end the command inherits as SPLASH_FD, a number
// from 3 to 9 where one is free (Debian's /bin/sh reads one digit in ">&N"), the only descriptor
// of the channel without close-on-exec; the read end stays here, non-blocking, in the loop's poll.
#include "status_channel.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "backend.h"
#include "posix_descriptors.h"

namespace Launcher {
namespace {

// Reads and forgets until every writer has closed its end; on a thread, once the splash has gone.
void Drain(int Fd) {
  char Buffer[65536];
  int Flags = fcntl(Fd, F_GETFL);
  fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK);
  for (;;) {
    ssize_t N = read(Fd, Buffer, sizeof Buffer);
    if (N == 0 || (N < 0 && errno != EINTR))
      break;
  }
  close(Fd);
}

class TPosixStatusChannel : public TReadinessSource {
public:
  explicit TPosixStatusChannel(TStatusHandlers Handlers) : Lines(std::move(Handlers)) {}

  ~TPosixStatusChannel() override {
    if (WriteFd >= 0)
      close(WriteFd);
    if (ReadFd < 0)
      return;
    Platform::UnwatchReadable(ReadFd);
    // The command may write for as long as it runs: the process's end takes this thread along.
    std::thread(Drain, ReadFd).detach();
  }

  void Prepare(TEnvironment& Env) override {
    int Fds[2];
    if (pipe2(Fds, O_CLOEXEC) != 0) {
      Env.push_back({"SPLASH_FD", ""}); // no channel: --notify does nothing
      return;
    }
    WriteFd = InheritedCopy(Fds[1]);
    close(Fds[1]);
    if (WriteFd < 0) {
      close(Fds[0]);
      Env.push_back({"SPLASH_FD", ""});
      return;
    }
    ReadFd = Fds[0];
    fcntl(ReadFd, F_SETFL, fcntl(ReadFd, F_GETFL) | O_NONBLOCK);
    Env.push_back({"SPLASH_FD", std::to_string(WriteFd)});
    Env.push_back({"SPLASH_PIPE", ""});
  }

  void Started() override {
    // The command has its copy; with ours closed, the channel ends when the command's last does.
    if (WriteFd >= 0)
      close(WriteFd);
    WriteFd = -1;
    if (ReadFd >= 0)
      Platform::WatchReadable(ReadFd, [this] { Read(); });
  }

private:
  // What is there now, a bounded amount per call so that input and frames keep their turn.
  void Read() {
    char Buffer[65536];
    for (int Round = 0; Round < 4; ++Round) {
      ssize_t N = read(ReadFd, Buffer, sizeof Buffer);
      if (N > 0) {
        Lines.Feed(Buffer, static_cast<size_t>(N));
        continue;
      }
      if (N < 0 && (errno == EINTR))
        continue;
      if (N == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        // Every writer has closed its end: nothing more can come.
        Platform::UnwatchReadable(ReadFd);
        close(ReadFd);
        ReadFd = -1;
      }
      return;
    }
  }

  TStatusLines Lines;
  int ReadFd = -1;
  int WriteFd = -1;
};

} // namespace

std::unique_ptr<TReadinessSource> WatchStatusChannel(TStatusHandlers Handlers) {
  return std::make_unique<TPosixStatusChannel>(std::move(Handlers));
}

} // namespace Launcher
