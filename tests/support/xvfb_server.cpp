#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace {
bool OnPath(const char* Name) {
  const char* Path = std::getenv("PATH");
  std::stringstream Dirs(Path ? Path : "/usr/bin:/bin");
  for (std::string Dir; std::getline(Dirs, Dir, ':');)
    if (access((Dir + "/" + Name).c_str(), X_OK) == 0)
      return true;
  return false;
}
} // namespace

bool TXvfb::Start(int Width, int Height, std::string& Error, int Depth,
                  const std::vector<std::string>& Args) {
  if (!OnPath("Xvfb")) {
    Error = "no Xvfb on PATH";
    return false;
  }
  int Pipe[2];
  if (pipe(Pipe) != 0) {
    Error = "pipe failed";
    return false;
  }
  const std::string Fd = std::to_string(Pipe[1]);
  const std::string Screen =
      std::to_string(Width) + "x" + std::to_string(Height) + "x" + std::to_string(Depth);
  // -noreset: without it the server restarts when its last client leaves, refusing the next one.
  std::vector<std::string> Command = {"Xvfb", "-displayfd", Fd,    "-screen", "0",
                                      Screen, "-nolisten",  "tcp", "-noreset"};
  Command.insert(Command.end(), Args.begin(), Args.end());
  std::vector<char*> Argv;
  for (std::string& A : Command)
    Argv.push_back(A.data());
  Argv.push_back(nullptr);
  FPid = fork();
  if (FPid == 0) {
    close(Pipe[0]);
    setsid();
    // Gone with us, even when we end without unwinding.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The server must not hold the test's output open after the test is gone.
    int Null = open("/dev/null", O_RDWR);
    dup2(Null, 0);
    dup2(Null, 1);
    dup2(Null, 2);
    execvp("Xvfb", Argv.data());
    _exit(127);
  }
  close(Pipe[1]);
  std::string Number;
  pollfd P{Pipe[0], POLLIN, 0};
  char C;
  while (poll(&P, 1, 20000) > 0 && read(Pipe[0], &C, 1) == 1 && C != '\n')
    Number += C;
  close(Pipe[0]);
  if (Number.empty()) {
    Error = "Xvfb did not report a display";
    return false;
  }
  FDisplay = ":" + Number;
  return true;
}

TXvfb::~TXvfb() {
  if (FPid <= 0)
    return;
  kill(FPid, SIGTERM);
  waitpid(FPid, nullptr, 0);
}
