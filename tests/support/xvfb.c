#define _GNU_SOURCE
#include "xvfb.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { MaxArgs = 64, StartMs = 20000 };

static long long NowMs(void) {
  struct timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return (long long)T.tv_sec * 1000 + T.tv_nsec / 1000000;
}

/* The child's exit status once it has ended, -1 while it runs. */
static int Ended(pid_t Pid, int Block) {
  int Status = 0;
  if (waitpid(Pid, &Status, Block ? 0 : WNOHANG) != Pid)
    return -1;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

int XvfbStart(TXvfbServer* S, int Width, int Height, int Depth, const char* const* ExtraArgs) {
  S->Pid = -1;
  S->Display[0] = S->Error[0] = 0;
  int P[2];
  if (pipe2(P, O_CLOEXEC) != 0) {
    snprintf(S->Error, sizeof S->Error, "pipe: %s", strerror(errno));
    return 0;
  }
  char Fd[16], Screen[48];
  snprintf(Fd, sizeof Fd, "%d", P[1]);
  snprintf(Screen, sizeof Screen, "%dx%dx%d", Width, Height, Depth);
  const char* Argv[MaxArgs] = {"Xvfb", "-displayfd", Fd,    "-screen", "0",
                               Screen, "-nolisten",  "tcp", "-noreset"};
  int N = 9;
  for (; ExtraArgs && *ExtraArgs && N < MaxArgs - 1; ++ExtraArgs)
    Argv[N++] = *ExtraArgs;
  Argv[N] = NULL;
  S->Pid = fork();
  if (S->Pid < 0) {
    snprintf(S->Error, sizeof S->Error, "fork: %s", strerror(errno));
    close(P[0]);
    close(P[1]);
    return 0;
  }
  if (S->Pid == 0) {
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int Null = open("/dev/null", O_RDWR);
    dup2(Null, 0);
    dup2(Null, 1);
    dup2(Null, 2);
    fcntl(P[1], F_SETFD, 0);
    execvp("Xvfb", (char* const*)Argv);
    _exit(127);
  }
  close(P[1]);
  /* Xvfb writes its display number, then a newline, once it accepts connections. */
  char Buf[16] = {0};
  size_t Got = 0;
  const long long Deadline = NowMs() + StartMs;
  while (Got < sizeof Buf - 1 && !strchr(Buf, '\n')) {
    long long Left = Deadline - NowMs();
    struct pollfd Pf = {P[0], POLLIN, 0};
    if (Left <= 0 || poll(&Pf, 1, (int)Left) <= 0)
      break;
    ssize_t Read = read(P[0], Buf + Got, sizeof Buf - 1 - Got);
    if (Read <= 0)
      break;
    Got += (size_t)Read;
  }
  close(P[0]);
  if (strchr(Buf, '\n')) {
    snprintf(S->Display, sizeof S->Display, ":%d", atoi(Buf));
    return 1;
  }
  int Status = Ended(S->Pid, 0);
  if (Status == 127)
    snprintf(S->Error, sizeof S->Error, "no Xvfb on PATH");
  else if (Status >= 0)
    snprintf(S->Error, sizeof S->Error, "Xvfb ended with status %d before naming its display", Status);
  else
    snprintf(S->Error, sizeof S->Error, "Xvfb named no display within %d s", StartMs / 1000);
  if (Status >= 0)
    S->Pid = -1;
  XvfbStop(S);
  return 0;
}

void XvfbStop(TXvfbServer* S) {
  if (S->Pid <= 0)
    return;
  if (kill(-S->Pid, SIGTERM) != 0)
    kill(S->Pid, SIGTERM);
  const long long Deadline = NowMs() + 3000;
  while (Ended(S->Pid, 0) < 0) {
    if (NowMs() > Deadline) {
      if (kill(-S->Pid, SIGKILL) != 0)
        kill(S->Pid, SIGKILL);
      Ended(S->Pid, 1);
      break;
    }
    struct timespec T = {0, 10 * 1000 * 1000};
    nanosleep(&T, NULL);
  }
  S->Pid = -1;
}
