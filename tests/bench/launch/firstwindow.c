/* What the splash costs the program it announces, seen from outside, on the display in DISPLAY:
 *
 *   firstwindow [-n RUNS] TITLE -- SPLASH [ARG...] -- PROGRAM [ARG...]
 *
 * Runs PROGRAM alone and SPLASH ARG... -- PROGRAM alternately, RUNS times each (default 15) after
 * one warm-up run of each; per run, the milliseconds from fork to the map of a top-level window
 * named TITLE, after which the run's processes are ended (SIGTERM to its process group). Then
 * SPLASH ARG... -- sleep 3, and the splash's processor time (user and system, from /proc) from
 * 1 s to 2.5 s after its start: the fade-in is over and the splash only waits for its command.
 * Prints "case=alone|splash runs=N first_window_median_ms=X", "ratio first_window_median=R" and
 * "waiting_cpu_ms=C over_ms=1500". Exit 0 measured, 1 a run failed, 2 bad usage. */
#define _DEFAULT_SOURCE
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "xbench.h"

/* Starts Argv in a process group of its own. */
static pid_t Start(char** Argv) {
  pid_t Child = fork();
  if (Child == 0) {
    setpgid(0, 0);
    execvp(Argv[0], Argv);
    _exit(127);
  }
  setpgid(Child, Child);
  return Child;
}

static void End(pid_t Child) {
  kill(-Child, SIGTERM);
  waitpid(Child, NULL, 0);
}

/* Milliseconds from the start of Argv to the map of a window named Title; -1 when none comes
 * within 30 s or the command ends first. */
static double FirstWindow(Display* D, char** Argv, const char* Title) {
  XSync(D, False);
  while (XPending(D)) {
    XEvent E;
    XNextEvent(D, &E);
  }
  const double Begin = Now();
  pid_t Child = Start(Argv);
  double Mapped = -1;
  while (Mapped < 0 && Now() - Begin < 30000) {
    while (Mapped < 0 && XPending(D)) {
      XEvent E;
      XNextEvent(D, &E);
      if (E.type == MapNotify && NameIs(D, E.xmap.window, Title))
        Mapped = Now() - Begin;
    }
    if (Mapped >= 0 || waitpid(Child, NULL, WNOHANG) == Child)
      break;
    struct pollfd P = {ConnectionNumber(D), POLLIN, 0};
    poll(&P, 1, 5);
  }
  End(Child);
  return Mapped;
}

/* User and system time of a process so far, in milliseconds. */
static double CpuMs(pid_t Pid) {
  char Path[64], Line[1024];
  snprintf(Path, sizeof Path, "/proc/%d/stat", (int)Pid);
  FILE* F = fopen(Path, "r");
  if (!F)
    return -1;
  size_t N = fread(Line, 1, sizeof Line - 1, F);
  fclose(F);
  Line[N] = 0;
  /* Fields 14 and 15, counted after the command name's closing parenthesis. */
  char* P = strrchr(Line, ')');
  unsigned long Utime = 0, Stime = 0;
  if (!P || sscanf(P + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &Utime, &Stime) != 2)
    return -1;
  return (Utime + Stime) * 1000.0 / (double)sysconf(_SC_CLK_TCK);
}

static int Compare(const void* A, const void* B) {
  const double X = *(const double*)A, Y = *(const double*)B;
  return (X > Y) - (X < Y);
}

static double Median(double* V, int N) {
  qsort(V, (size_t)N, sizeof *V, Compare);
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

int main(int Argc, char** Argv) {
  int Runs = 15, I = 1;
  if (I + 1 < Argc && strcmp(Argv[I], "-n") == 0) {
    Runs = atoi(Argv[I + 1]);
    I += 2;
  }
  if (Runs < 1 || I + 2 >= Argc || strcmp(Argv[I + 1], "--") != 0) {
    fprintf(stderr, "usage: firstwindow [-n RUNS] TITLE -- SPLASH [ARG...] -- PROGRAM [ARG...]\n");
    return 2;
  }
  const char* Title = Argv[I];
  char** Splash = Argv + I + 2;
  int Sep = 0;
  for (int J = 0; Splash[J]; ++J)
    if (strcmp(Splash[J], "--") == 0)
      Sep = J;
  if (Sep == 0 || !Splash[Sep + 1]) {
    fprintf(stderr, "firstwindow: no PROGRAM after SPLASH's \"--\"\n");
    return 2;
  }
  char** Program = Splash + Sep + 1;

  Display* D = NULL;
  for (int Try = 0; !D && Try < 50; ++Try) {
    D = XOpenDisplay(NULL);
    if (!D)
      usleep(100000);
  }
  if (!D) {
    fprintf(stderr, "firstwindow: can't open the display\n");
    return 1;
  }
  XSetErrorHandler(Ignore);
  XSelectInput(D, DefaultRootWindow(D), SubstructureNotifyMask);

  double* Alone = calloc((size_t)Runs, sizeof(double));
  double* Through = calloc((size_t)Runs, sizeof(double));
  for (int Run = -1; Run < Runs; ++Run) {
    /* Alternately, so that the machine's drift falls on both alike; the first pair warms up. */
    const double A = FirstWindow(D, Program, Title), S = FirstWindow(D, Splash, Title);
    if (A < 0 || S < 0) {
      fprintf(stderr, "firstwindow: no window named '%s' came (%s)\n", Title,
              A < 0 ? "alone" : "through the splash");
      return 1;
    }
    if (Run >= 0) {
      Alone[Run] = A;
      Through[Run] = S;
    }
  }
  const double AloneMs = Median(Alone, Runs), SplashMs = Median(Through, Runs);
  printf("case=alone runs=%d first_window_median_ms=%.1f\n", Runs, AloneMs);
  printf("case=splash runs=%d first_window_median_ms=%.1f\n", Runs, SplashMs);
  printf("ratio first_window_median=%.3f\n", SplashMs / AloneMs);

  /* The splash's command is a sleep, Program's place taken by it. */
  char* Sleep[] = {"sleep", "3", NULL};
  char** Waiting = calloc((size_t)Sep + 4, sizeof(char*));
  memcpy(Waiting, Splash, (size_t)(Sep + 1) * sizeof(char*));
  memcpy(Waiting + Sep + 1, Sleep, sizeof Sleep);
  const pid_t Child = Start(Waiting);
  usleep(1000000);
  const double Before = CpuMs(Child);
  usleep(1500000);
  const double After = CpuMs(Child);
  End(Child);
  if (Before < 0 || After < 0) {
    fprintf(stderr, "firstwindow: the splash ended before its command\n");
    return 1;
  }
  printf("waiting_cpu_ms=%.0f over_ms=1500\n", After - Before);
  XCloseDisplay(D);
  return 0;
}
