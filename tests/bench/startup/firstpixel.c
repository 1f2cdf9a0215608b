/* Start-up benchmark: how long from exec until a program's window first changes what the screen
 * shows, and how much memory the program peaks at, for a reference program and a program under
 * test, measured the same way for both from outside.
 *
 *   firstpixel [-n RUNS] [-c] [-p PICTURE.png] [-i POLL_US] [-s SETTLE_MS] -- REF ARGS... -- TEST ARGS...
 *
 * It starts a private Xvfb (and with -c the xcompmgr compositor), covers the screen with a desktop
 * of one known colour, then runs the two programs alternately, RUNS times each after one warm-up
 * run of each. Per run: fork, exec, and poll the screen area where a centred window of the
 * picture's size appears (XShmGetImage of the root window) until any pixel differs from the bare
 * desktop; then, after SETTLE_MS, Escape through XTEST, and the child's peak resident set from
 * wait4. Prints one line per program and one of ratios TEST/REF, as key=value pairs.
 * Exit status: 0 measured, 1 a run failed, 2 bad usage, 77 no Xvfb (or compositor) to run.
 */
#define _GNU_SOURCE
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "xvfb.h"

enum { ScreenW = 1280, ScreenH = 1024, MaxRuns = 1000 };
static const unsigned long DesktopRgb = 0x008080; /* the e2e harness's teal */

typedef struct {
  char** Argv;
  const char* Label;
  double FirstMs[MaxRuns];
  long RssKb[MaxRuns];
  int Count;
  int Failures;
} TProgram;

static TXvfbServer Xvfb = {-1, {0}, {0}};
static pid_t CompositorPid = -1;

static double Now(void) {
  struct timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return (double)T.tv_sec * 1e3 + (double)T.tv_nsec / 1e6;
}

static void SleepUs(long Us) {
  struct timespec T = {Us / 1000000, (Us % 1000000) * 1000};
  while (nanosleep(&T, &T) != 0 && errno == EINTR) {
  }
}

static void StopChild(pid_t* Pid) {
  if (*Pid <= 0)
    return;
  kill(-*Pid, SIGTERM);
  for (int I = 0; I < 300 && waitpid(*Pid, NULL, WNOHANG) == 0; ++I)
    SleepUs(10000);
  if (waitpid(*Pid, NULL, WNOHANG) == 0) {
    kill(-*Pid, SIGKILL);
    waitpid(*Pid, NULL, 0);
  }
  *Pid = -1;
}

static void StopAll(void) {
  StopChild(&CompositorPid);
  XvfbStop(&Xvfb);
}

/* The compositor gets a process group of its own, so stopping it stops all of it. */
static pid_t Spawn(char* const Argv[]) {
  pid_t Pid = fork();
  if (Pid != 0)
    return Pid;
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM); /* gone with us, however we end */
  int Null = open("/dev/null", O_RDWR);
  dup2(Null, 0);
  dup2(Null, 1);
  dup2(Null, 2);
  execvp(Argv[0], Argv);
  _exit(127);
}

static int PngSize(const char* Path, int* W, int* H) {
  unsigned char B[24];
  FILE* F = fopen(Path, "rb");
  if (!F)
    return 0;
  size_t N = fread(B, 1, sizeof B, F);
  fclose(F);
  if (N != sizeof B || memcmp(B + 12, "IHDR", 4) != 0)
    return 0;
  *W = (B[16] << 24) | (B[17] << 16) | (B[18] << 8) | B[19];
  *H = (B[20] << 24) | (B[21] << 16) | (B[22] << 8) | B[23];
  return *W > 0 && *H > 0 && *W <= ScreenW && *H <= ScreenH;
}

typedef struct {
  Display* Dpy;
  XImage* Image;
  XShmSegmentInfo Shm;
  int X, Y, W, H;
  unsigned char* Desktop; /* the bare desktop in the watched area */
  size_t Bytes;
} TWatch;

static int WatchOpen(TWatch* S, int W, int H) {
  S->W = W;
  S->H = H;
  S->X = (ScreenW - W) / 2;
  S->Y = (ScreenH - H) / 2;
  int Scr = DefaultScreen(S->Dpy);
  S->Image = XShmCreateImage(S->Dpy, DefaultVisual(S->Dpy, Scr), (unsigned)DefaultDepth(S->Dpy, Scr), ZPixmap,
                             NULL, &S->Shm, (unsigned)W, (unsigned)H);
  if (!S->Image)
    return 0;
  S->Bytes = (size_t)S->Image->bytes_per_line * (size_t)H;
  S->Shm.shmid = shmget(IPC_PRIVATE, S->Bytes, IPC_CREAT | 0600);
  if (S->Shm.shmid < 0)
    return 0;
  S->Shm.shmaddr = S->Image->data = shmat(S->Shm.shmid, NULL, 0);
  S->Shm.readOnly = False;
  XShmAttach(S->Dpy, &S->Shm);
  XSync(S->Dpy, False);
  shmctl(S->Shm.shmid, IPC_RMID, NULL);
  S->Desktop = malloc(S->Bytes);
  return S->Desktop != NULL;
}

static void WatchGrab(TWatch* S) {
  XShmGetImage(S->Dpy, DefaultRootWindow(S->Dpy), S->Image, S->X, S->Y, AllPlanes);
}

static int WatchShowsDesktop(TWatch* S) {
  WatchGrab(S);
  return memcmp(S->Image->data, S->Desktop, S->Bytes) == 0;
}

/* Waits until the area shows nothing but the desktop colour, e.g. once the compositor has drawn it. */
static int WaitForBareDesktop(TWatch* S, double TimeoutMs) {
  const double Deadline = Now() + TimeoutMs;
  unsigned long Want = DesktopRgb;
  do {
    WatchGrab(S);
    int Bare = 1;
    for (int Y = 0; Y < S->H && Bare; ++Y)
      for (int X = 0; X < S->W && Bare; ++X)
        Bare = (XGetPixel(S->Image, X, Y) & 0xFFFFFF) == Want;
    if (Bare) {
      memcpy(S->Desktop, S->Image->data, S->Bytes);
      return 1;
    }
    SleepUs(2000);
  } while (Now() < Deadline);
  return 0;
}

static int CmpDouble(const void* A, const void* B) {
  double X = *(const double*)A, Y = *(const double*)B;
  return (X > Y) - (X < Y);
}
static int CmpLong(const void* A, const void* B) {
  long X = *(const long*)A, Y = *(const long*)B;
  return (X > Y) - (X < Y);
}

static double MedianD(const double* V, int N) {
  double T[MaxRuns];
  memcpy(T, V, sizeof *V * (size_t)N);
  qsort(T, (size_t)N, sizeof *T, CmpDouble);
  return N % 2 ? T[N / 2] : (T[N / 2 - 1] + T[N / 2]) / 2;
}
static double MedianL(const long* V, int N) {
  long T[MaxRuns];
  memcpy(T, V, sizeof *V * (size_t)N);
  qsort(T, (size_t)N, sizeof *T, CmpLong);
  return N % 2 ? (double)T[N / 2] : (double)(T[N / 2 - 1] + T[N / 2]) / 2;
}
static double MinD(const double* V, int N) {
  double M = V[0];
  for (int I = 1; I < N; ++I)
    if (V[I] < M)
      M = V[I];
  return M;
}

/* One run: 1 measured, 0 failed (reported on stderr). */
static int RunOnce(TWatch* S, TProgram* P, int PollUs, int SettleMs, int Record) {
  const double Start = Now();
  pid_t Pid = fork();
  if (Pid == 0) {
    int Null = open("/dev/null", O_WRONLY);
    dup2(Null, 1);
    execv(P->Argv[0], P->Argv);
    _exit(127);
  }
  if (Pid < 0)
    return 0;
  double First = -1;
  int WaitStatus = 0;
  struct rusage Ru;
  int Exited = 0;
  while (First < 0) {
    if (!WatchShowsDesktop(S)) {
      First = Now() - Start;
      break;
    }
    if (wait4(Pid, &WaitStatus, WNOHANG, &Ru) == Pid) {
      Exited = 1;
      break;
    }
    if (Now() - Start > 10000)
      break;
    SleepUs(PollUs);
  }
  if (First >= 0) {
    SleepUs((long)SettleMs * 1000);
    KeyCode Escape = XKeysymToKeycode(S->Dpy, XK_Escape);
    XTestFakeKeyEvent(S->Dpy, Escape, True, CurrentTime);
    XTestFakeKeyEvent(S->Dpy, Escape, False, CurrentTime);
    XFlush(S->Dpy);
  }
  const double Deadline = Now() + 5000;
  while (!Exited && Now() < Deadline) {
    if (wait4(Pid, &WaitStatus, WNOHANG, &Ru) == Pid)
      Exited = 1;
    else
      SleepUs(1000);
  }
  int Ok = First >= 0 && Exited && WIFEXITED(WaitStatus) && WEXITSTATUS(WaitStatus) == 0;
  if (!Exited) {
    kill(Pid, SIGKILL);
    wait4(Pid, &WaitStatus, 0, &Ru);
  }
  if (!Ok) {
    fprintf(stderr, "firstpixel: %s: %s\n", P->Label,
            First < 0 ? (Exited ? "exited before showing anything" : "showed nothing within 10 s")
            : !Exited ? "did not exit within 5 s of Escape"
                      : "exited with a failure status");
    ++P->Failures;
  } else if (Record) {
    P->FirstMs[P->Count] = First;
    P->RssKb[P->Count] = Ru.ru_maxrss;
    ++P->Count;
  }
  if (!WaitForBareDesktop(S, 5000)) {
    fprintf(stderr, "firstpixel: the desktop did not come back after %s\n", P->Label);
    return 0;
  }
  return Ok;
}

static void Usage(void) {
  fprintf(stderr,
          "usage: firstpixel [-n RUNS] [-c] [-p PICTURE.png] [-i POLL_US] [-s SETTLE_MS] -- REF ARGS... -- "
          "TEST ARGS...\n");
  exit(2);
}

static const char* BaseName(const char* Path) {
  const char* S = strrchr(Path, '/');
  return S ? S + 1 : Path;
}

int main(int argc, char** argv) {
  int Runs = 30, Compositor = 0, PollUs = 200, SettleMs = 200, Opt;
  int W = 301, H = 301;
  while ((Opt = getopt(argc, argv, "n:cp:i:s:")) != -1) {
    switch (Opt) {
    case 'n':
      Runs = atoi(optarg);
      break;
    case 'c':
      Compositor = 1;
      break;
    case 'p':
      if (!PngSize(optarg, &W, &H)) {
        fprintf(stderr, "firstpixel: %s is not a PNG picture that fits the %dx%d screen\n", optarg, ScreenW,
                ScreenH);
        return 2;
      }
      break;
    case 'i':
      PollUs = atoi(optarg);
      break;
    case 's':
      SettleMs = atoi(optarg);
      break;
    default:
      Usage();
    }
  }
  if (Runs < 1 || Runs > MaxRuns || PollUs < 0 || SettleMs < 0)
    Usage();
  /* getopt stopped at the first "--"; the second one separates the two commands. */
  int Split = -1;
  for (int I = optind; I < argc; ++I)
    if (strcmp(argv[I], "--") == 0) {
      Split = I;
      break;
    }
  if (Split <= optind || Split + 1 >= argc)
    Usage();
  argv[Split] = NULL;
  static TProgram Progs[2];
  Progs[0].Argv = argv + optind;
  Progs[1].Argv = argv + Split + 1;
  for (int I = 0; I < 2; ++I) {
    Progs[I].Label = BaseName(Progs[I].Argv[0]);
    if (access(Progs[I].Argv[0], X_OK) != 0) {
      fprintf(stderr, "firstpixel: can't run %s\n", Progs[I].Argv[0]);
      return 2;
    }
  }

  atexit(StopAll);
  signal(SIGPIPE, SIG_IGN);
  if (!XvfbStart(&Xvfb, ScreenW, ScreenH, 24, NULL)) {
    fprintf(stderr, "firstpixel: skipped: %s\n", Xvfb.Error);
    return 77;
  }
  setenv("DISPLAY", Xvfb.Display, 1);
  TWatch S = {0};
  S.Dpy = XOpenDisplay(Xvfb.Display);
  int Dummy;
  if (!S.Dpy || !XShmQueryExtension(S.Dpy) || !XTestQueryExtension(S.Dpy, &Dummy, &Dummy, &Dummy, &Dummy)) {
    fprintf(stderr, "firstpixel: the private X server lacks MIT-SHM or XTEST\n");
    return 1;
  }
  /* A desktop window rather than the root background: the compositor paints windows, not the root. */
  XSetWindowAttributes A = {0};
  A.override_redirect = True;
  A.background_pixel = DesktopRgb;
  Window Root = DefaultRootWindow(S.Dpy);
  Window Desk = XCreateWindow(S.Dpy, Root, 0, 0, ScreenW, ScreenH, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWBackPixel, &A);
  XMapWindow(S.Dpy, Desk);
  XSync(S.Dpy, False);
  if (Compositor) {
    char* Argv[] = {"xcompmgr", NULL};
    CompositorPid = Spawn(Argv);
    SleepUs(300000);
    if (waitpid(CompositorPid, NULL, WNOHANG) == CompositorPid) {
      CompositorPid = -1;
      fprintf(stderr, "firstpixel: skipped: xcompmgr did not start\n");
      return 77;
    }
  }
  if (!WatchOpen(&S, W, H) || !WaitForBareDesktop(&S, 5000)) {
    fprintf(stderr, "firstpixel: the screen did not settle on the desktop colour\n");
    return 1;
  }

  int Ok = 1;
  for (int I = 0; I < 2; ++I)
    Ok &= RunOnce(&S, &Progs[I], PollUs, SettleMs, 0); /* warm caches, not counted */
  /* Alternating which goes first cancels drift between the two. */
  for (int R = 0; R < Runs && Ok; ++R)
    for (int K = 0; K < 2 && Ok; ++K)
      Ok &= RunOnce(&S, &Progs[(R + K) % 2], PollUs, SettleMs, 1);
  if (!Ok)
    return 1;

  for (int I = 0; I < 2; ++I) {
    TProgram* P = &Progs[I];
    printf("program=%s role=%s compositor=%d runs=%d first_pixel_min_ms=%.2f first_pixel_median_ms=%.2f "
           "maxrss_median_kb=%.0f\n",
           P->Label, I ? "test" : "reference", Compositor, P->Count, MinD(P->FirstMs, P->Count),
           MedianD(P->FirstMs, P->Count), MedianL(P->RssKb, P->Count));
  }
  TProgram *Ref = &Progs[0], *Test = &Progs[1];
  printf("ratio compositor=%d first_pixel_min=%.2f first_pixel_median=%.2f maxrss_median=%.2f\n", Compositor,
         MinD(Test->FirstMs, Test->Count) / MinD(Ref->FirstMs, Ref->Count),
         MedianD(Test->FirstMs, Test->Count) / MedianD(Ref->FirstMs, Ref->Count),
         MedianL(Test->RssKb, Test->Count) / MedianL(Ref->RssKb, Ref->Count));
  XCloseDisplay(S.Dpy);
  return 0;
}
