// The command on POSIX: started with the signal state this process was given, every child reaped,
// and the signals a supervisor passes on passed to the command and everything below it.
#include "posix_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"
#include "lost_display.h"
#include "process.h"
#include "sysutils.h"

extern char** environ;

namespace Launcher {
namespace {

volatile sig_atomic_t Child = 0;
int Pipe[2] = {-1, -1};
// Set, with Status, before the command's process is reaped: its id is never signalled once free.
volatile sig_atomic_t Ended = 0;
volatile sig_atomic_t Status = 0;
// While the command is being started a signal waits, to reach it once its id is known.
volatile sig_atomic_t Spawning = 0;
volatile sig_atomic_t Pending = 0;
bool EndTold = false;

// The signal state this process was started with, taken before anything here changes it (the X
// connection ignores SIGPIPE): the command gets the same.
sigset_t GivenMask;
sigset_t GivenIgnored;

__attribute__((constructor(102))) void TakeGivenSignalState() {
  sigemptyset(&GivenIgnored);
  pthread_sigmask(SIG_SETMASK, nullptr, &GivenMask);
  for (int S = 1; S < NSIG; ++S) {
    struct sigaction A {};
    if (sigaction(S, nullptr, &A) == 0 && A.sa_handler == SIG_IGN)
      sigaddset(&GivenIgnored, S);
  }
}

void OnChild(int) {
  int Saved = errno;
  char B = 0;
  (void)!write(Pipe[1], &B, 1);
  errno = Saved;
}

// ---- signals passed on, from the handler: only what a signal handler may call ----

struct TDirent64 {
  unsigned long long Ino;
  long long Off;
  unsigned short Reclen;
  unsigned char Type;
  char Name[1];
};

constexpr int MaxProcesses = 32768;
pid_t Pids[MaxProcesses], Parents[MaxProcesses];
bool Below[MaxProcesses];

int ParseInt(const char* P) {
  int V = 0;
  while (*P >= '0' && *P <= '9')
    V = V * 10 + (*P++ - '0');
  return V;
}

// The parent of Pid read from /proc/<pid>/stat (0 when gone), after the name's last ')'.
pid_t ReadParent(const char* Name) {
  char Path[64] = "/proc/";
  size_t N = 6;
  for (const char* C = Name; *C && N < 40; ++C)
    Path[N++] = *C;
  std::memcpy(Path + N, "/stat", 6);
  const int Fd = open(Path, O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    return 0;
  char Buf[512];
  const ssize_t Got = read(Fd, Buf, sizeof Buf - 1);
  close(Fd);
  if (Got <= 0)
    return 0;
  Buf[Got] = 0;
  const char* P = nullptr;
  for (const char* C = Buf; *C; ++C)
    if (*C == ')')
      P = C;
  // ") S 1234 ...": the state, then the parent.
  if (!P || !P[1] || !P[2] || !P[3])
    return 0;
  return ParseInt(P + 4);
}

// Signal to the command and every process below this one: the orphans of the command are this
// process's children (a subreaper), the rest hang below them.
void PassOn(int Signal) {
  const int Saved = errno;
  if (Ended) {
    // The command is gone and its status known: nothing goes anywhere, and a request to end is
    // met at once, the fade-out skipped.
    if (Signal == SIGINT || Signal == SIGTERM || Signal == SIGHUP)
      _exit(Status);
    errno = Saved;
    return;
  }
  if (Child <= 0 && Spawning) {
    Pending = Signal;
    errno = Saved;
    return;
  }
  if (Child <= 0) {
    // No command: the signal does what it would without the handler.
    struct sigaction Default {};
    Default.sa_handler = SIG_DFL;
    sigaction(Signal, &Default, nullptr);
    raise(Signal);
    errno = Saved;
    return;
  }
  kill(Child, Signal);
  int Count = 0;
  const int Dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Dir >= 0) {
    char Buf[8192];
    long N;
    while (Count < MaxProcesses && (N = syscall(SYS_getdents64, Dir, Buf, sizeof Buf)) > 0) {
      for (long Off = 0; Off < N && Count < MaxProcesses;) {
        const auto* E = reinterpret_cast<const TDirent64*>(Buf + Off);
        Off += E->Reclen;
        if (E->Name[0] < '1' || E->Name[0] > '9')
          continue;
        Pids[Count] = ParseInt(E->Name);
        Parents[Count] = ReadParent(E->Name);
        Below[Count] = false;
        ++Count;
      }
    }
    close(Dir);
  }
  // Marked level by level down from this process.
  const pid_t Self = getpid();
  for (bool More = true; More;) {
    More = false;
    for (int I = 0; I < Count; ++I)
      if (!Below[I] && Parents[I] != 0) {
        bool Under = Parents[I] == Self;
        for (int J = 0; J < Count && !Under; ++J)
          Under = Below[J] && Pids[J] == Parents[I];
        if (Under)
          Below[I] = More = true;
      }
  }
  for (int I = 0; I < Count; ++I)
    if (Below[I] && Pids[I] != Child)
      kill(Pids[I], Signal);
  errno = Saved;
}

// Every catchable signal a supervisor passes on: not SIGCHLD, not the terminal's job control (the
// command stops and goes on with the splash, as before), not faults of this process's own, not
// SIGPIPE (a write to a lost server) or SIGALRM (the wait for a server) of its own.
bool Passed(int Signal) {
  switch (Signal) {
  case SIGKILL:
  case SIGSTOP:
  case SIGCHLD:
  case SIGTSTP:
  case SIGTTIN:
  case SIGTTOU:
  case SIGCONT:
  case SIGSEGV:
  case SIGBUS:
  case SIGILL:
  case SIGFPE:
  case SIGTRAP:
  case SIGSYS:
  case SIGPIPE:
  case SIGALRM:
    return false;
  default:
    // glibc's own real-time signals lie below SIGRTMIN.
    return Signal < 32 || (Signal >= SIGRTMIN && Signal <= SIGRTMAX);
  }
}

void Install(int Signal, void (*Handler)(int)) {
  struct sigaction A {};
  A.sa_handler = Handler;
  sigfillset(&A.sa_mask);
  A.sa_flags = SA_RESTART;
  sigaction(Signal, &A, nullptr);
}

int StatusOf(const siginfo_t& Info) {
  return Info.si_code == CLD_EXITED ? Info.si_status : 128 + Info.si_status;
}

// The command's end, seen before it is reaped, so its id is never signalled once the system may
// give it to another process.
bool SeeCommandEnd(bool Wait) {
  if (Ended || Child <= 0)
    return Ended;
  siginfo_t Info{};
  if (waitid(P_PID, static_cast<id_t>(Child), &Info, WEXITED | WNOWAIT | (Wait ? 0 : WNOHANG)) != 0 ||
      Info.si_pid != Child)
    return false;
  Status = StatusOf(Info);
  Ended = 1;
  return true;
}

// Reaps every ended child, the command's end noted before its id is freed; returns whether any
// child still runs.
bool ReapChildren() {
  char Drain[64];
  while (Pipe[0] >= 0 && read(Pipe[0], Drain, sizeof Drain) > 0) {
  }
  for (;;) {
    siginfo_t Info{};
    if (waitid(P_ALL, 0, &Info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (Info.si_pid == 0)
      return true;
    if (Info.si_pid == Child && !Ended) {
      Status = StatusOf(Info);
      Ended = 1;
    }
    waitpid(Info.si_pid, nullptr, 0);
  }
}

// A lost display costs the splash only: the command is waited for and its status given.
[[noreturn]] void EndWithCommand() {
  errno = 0;
  while (!SeeCommandEnd(true) && errno == EINTR) {
  }
  _exit(Ended ? Status : 1);
}

// Whether the command and everything it started have ended, reaping the children that have: a
// display still opening is then of no more use.
bool CommandOver() {
  const bool Left = ReapChildren();
  return Ended && !Left;
}

// The file the search path gives for Name (what posix_spawnp ran), Name itself when it has a slash.
std::string FindOnPath(const std::string& Name) {
  if (Name.find('/') != std::string::npos)
    return Name;
  const char* Path = std::getenv("PATH");
  std::string List = Path ? Path : "/bin:/usr/bin";
  for (size_t Start = 0;;) {
    const size_t End = List.find(':', Start);
    std::string Dir = List.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
    std::string File = (Dir.empty() ? "." : Dir) + "/" + Name;
    if (access(File.c_str(), X_OK) == 0)
      return File;
    if (End == std::string::npos)
      return Name;
    Start = End + 1;
  }
}

class TSpawnAttributes {
public:
  TSpawnAttributes() {
    posix_spawnattr_init(&FAttr);
    sigset_t Default;
    sigfillset(&Default);
    for (int S = 1; S < NSIG; ++S)
      if (sigismember(&GivenIgnored, S))
        sigdelset(&Default, S);
    // The C library's own signals (below SIGRTMIN) are left ignored in the command unless named
    // here, and sigaddset refuses to name them: their bits are set directly.
    constexpr int Bits = 8 * sizeof(unsigned long);
    for (int S = 32; S < SIGRTMIN; ++S)
      Default.__val[(S - 1) / Bits] |= 1UL << ((S - 1) % Bits);
    posix_spawnattr_setsigdefault(&FAttr, &Default);
    posix_spawnattr_setsigmask(&FAttr, &GivenMask);
    posix_spawnattr_setflags(&FAttr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~TSpawnAttributes() { posix_spawnattr_destroy(&FAttr); }
  const posix_spawnattr_t* Get() const { return &FAttr; }

private:
  posix_spawnattr_t FAttr;
};

} // namespace

bool IsCommandDescendant(int Pid) {
  const pid_t Self = getpid();
  char Name[16];
  // Orphans of the command come to this process (a subreaper), so every line up ends here.
  for (int Depth = 0; Pid > 1 && Depth < 64; ++Depth) {
    if (Pid == Self)
      return Depth > 0;
    std::snprintf(Name, sizeof Name, "%d", Pid);
    Pid = ReadParent(Name);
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
  // Installed first: a signal that comes while the command starts reaches it, or ends this
  // process as it would have before.
  for (int S = 1; S < NSIG; ++S)
    if (Passed(S) && !sigismember(&GivenIgnored, S))
      Install(S, PassOn);
  TSpawnAttributes Attr;
  pid_t Pid = 0;
  Spawning = 1;
  int Error = posix_spawnp(&Pid, Argv[0], nullptr, Attr.Get(), Argv.data(), Envp.data());
  if (Error == ENOEXEC) {
    // A script without "#!": the shell runs it, as execvp and the shell's own exec do.
    std::string File = FindOnPath(Args[0]);
    std::vector<char*> Shell{const_cast<char*>("/bin/sh"), File.data()};
    Shell.insert(Shell.end(), Argv.begin() + 1, Argv.end());
    Error = posix_spawn(&Pid, "/bin/sh", nullptr, Attr.Get(), Shell.data(), Envp.data());
  }
  if (Error == 0)
    Child = Pid;
  Spawning = 0;
  if (const int Signal = Pending) {
    Pending = 0;
    PassOn(Signal);
  }
  if (Error != 0) {
    R.ExitCode = Error == ENOENT ? 127 : 126;
    R.Message =
        Format("%s: %s", Args[0].c_str(), Error == ENOENT ? "command not found" : std::strerror(Error));
    return R;
  }
  Platform::SetDisplayLostHandler(EndWithCommand);
  Platform::SetOpeningWatch(Pipe[0], CommandOver);
  R.Started = true;
  return R;
}

void OnCommandEnd(std::function<void()> Tell) {
  EndTold = false;
  Platform::WatchReadable(Pipe[0], [Tell = std::move(Tell)] {
    // Orphans adopted meanwhile are reaped as they end. The command's end is told once, when
    // nothing it started is left either: a wrapper that puts the program in the background and
    // exits has not ended the program.
    const bool Left = ReapChildren();
    if (Ended && !Left && !EndTold) {
      EndTold = true;
      Tell();
    }
  });
}

void StopCommandEndWatch() {
  if (Pipe[0] >= 0)
    Platform::UnwatchReadable(Pipe[0]);
}

int WaitCommand() {
  for (;;) {
    ReapChildren();
    if (Ended)
      return Status;
    // Any child: orphans that end while the command runs on are reaped as they end.
    siginfo_t Info{};
    if (waitid(P_ALL, 0, &Info, WEXITED | WNOWAIT) != 0 && errno != EINTR)
      throw EOSError(Format("waitid failed: %s", std::strerror(errno)));
  }
}

} // namespace Launcher
