// The command on POSIX: posix_spawnp, SIGCHLD through a self-pipe, and the termination signals
// passed on.
#include "posix_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "backend.h"
#include "process.h"
#include "sysutils.h"

extern char** environ;

namespace Launcher {
namespace {

volatile sig_atomic_t Child = 0;
int Pipe[2] = {-1, -1};
bool Ended = false;
int Status = 0;
bool EndTold = false;

void OnChild(int) {
  int Saved = errno;
  char B = 0;
  (void)!write(Pipe[1], &B, 1);
  errno = Saved;
}

void PassOn(int Signal) {
  if (Child > 0)
    kill(Child, Signal);
}

void Install(int Signal, void (*Handler)(int)) {
  struct sigaction A {};
  A.sa_handler = Handler;
  sigemptyset(&A.sa_mask);
  A.sa_flags = SA_RESTART;
  sigaction(Signal, &A, nullptr);
}

void Record(int WaitStatus) {
  Ended = true;
  if (WIFEXITED(WaitStatus))
    Status = WEXITSTATUS(WaitStatus);
  else if (WIFSIGNALED(WaitStatus))
    Status = 128 + WTERMSIG(WaitStatus);
  else
    Status = 1;
}

pid_t ParentOf(pid_t Pid) {
  char Path[64];
  std::snprintf(Path, sizeof Path, "/proc/%d/stat", static_cast<int>(Pid));
  FILE* F = std::fopen(Path, "re");
  if (!F)
    return 0;
  char Buf[512];
  size_t N = std::fread(Buf, 1, sizeof Buf - 1, F);
  std::fclose(F);
  Buf[N] = 0;
  // The name in parentheses may hold anything, so the fields are read after its last ')'.
  const char* P = std::strrchr(Buf, ')');
  int Parent = 0;
  char State = 0;
  if (!P || std::sscanf(P + 1, " %c %d", &State, &Parent) != 2)
    return 0;
  return Parent;
}

// Reaps ended children without waiting; true once the command itself has ended.
bool ReapChildren() {
  char Drain[64];
  while (Pipe[0] >= 0 && read(Pipe[0], Drain, sizeof Drain) > 0) {
  }
  for (;;) {
    int S = 0;
    pid_t P = waitpid(-1, &S, WNOHANG);
    if (P <= 0)
      break;
    if (P == Child && !Ended)
      Record(S);
  }
  return Ended;
}

} // namespace

bool IsCommandDescendant(int Pid) {
  const pid_t Self = getpid();
  // Orphans of the command come to this process (a subreaper), so every line up ends here.
  for (int Depth = 0; Pid > 1 && Depth < 64; ++Depth) {
    if (Pid == Self)
      return Depth > 0;
    Pid = ParentOf(Pid);
  }
  return false;
}

TStartResult StartCommand(const std::vector<std::string>& Args, const TEnvironment& Env) {
  TStartResult R;
  if (Args.empty() || Child > 0) {
    R.ExitCode = 127;
    R.Message = "no command to start";
    return R;
  }
  if (Pipe[0] < 0 && pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw EOSError(Format("pipe2 failed: %s", std::strerror(errno)));
  Install(SIGCHLD, OnChild);
  // Descendants whose parent ends are handed to this process, so their windows still count.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::vector<char*> Argv;
  for (const std::string& A : Args)
    Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  std::vector<std::string> Changed;
  std::vector<char*> Envp;
  for (const auto& [Name, Value] : Env)
    Changed.push_back(Name + "=" + Value);
  for (std::string& V : Changed)
    Envp.push_back(V.data());
  for (char** E = environ; *E; ++E) {
    bool Replaced = false;
    for (const auto& [Name, Value] : Env)
      Replaced = Replaced || (std::strncmp(*E, Name.c_str(), Name.size()) == 0 && (*E)[Name.size()] == '=');
    if (!Replaced)
      Envp.push_back(*E);
  }
  Envp.push_back(nullptr);
  pid_t Pid = 0;
  int Error = posix_spawnp(&Pid, Argv[0], nullptr, nullptr, Argv.data(), Envp.data());
  if (Error != 0) {
    R.ExitCode = Error == ENOENT ? 127 : 126;
    R.Message =
        Format("%s: %s", Args[0].c_str(), Error == ENOENT ? "command not found" : std::strerror(Error));
    return R;
  }
  Child = Pid;
  Install(SIGINT, PassOn);
  Install(SIGTERM, PassOn);
  Install(SIGHUP, PassOn);
  R.Started = true;
  return R;
}

void OnCommandEnd(std::function<void()> Ended) {
  EndTold = false;
  Platform::WatchReadable(Pipe[0], [Ended = std::move(Ended)] {
    // Orphans adopted meanwhile are reaped as they end; the command's end is told once.
    if (ReapChildren() && !EndTold) {
      EndTold = true;
      Ended();
    }
  });
}

void StopCommandEndWatch() {
  if (Pipe[0] >= 0)
    Platform::UnwatchReadable(Pipe[0]);
}

int WaitCommand() {
  while (!ReapChildren()) {
    int S = 0;
    pid_t P = waitpid(Child, &S, 0);
    if (P == Child) {
      Record(S);
      break;
    }
    if (P < 0 && errno != EINTR)
      throw EOSError(Format("waitpid failed: %s", std::strerror(errno)));
  }
  return Status;
}

} // namespace Launcher
