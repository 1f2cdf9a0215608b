/* Window-to-close latency of the launcher, seen from outside: runs COMMAND (the splash in front
 * of a program that maps a window named TITLE), and prints the milliseconds from that window's
 * map to the first change of the splash after it (the fade-out's first push: new pixels, or on a
 * compositor its opacity), as one client sees both events.
 *   closelatency TITLE -- COMMAND [ARG...]
 * Exit 0 with "latency_ms=X" on standard output; 1 when no such pair of events came. */
#define _DEFAULT_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "xbench.h"

int main(int Argc, char** Argv) {
  if (Argc < 4 || strcmp(Argv[2], "--") != 0) {
    fprintf(stderr, "usage: closelatency TITLE -- COMMAND [ARG...]\n");
    return 2;
  }
  const char* Title = Argv[1];
  /* A server just started may not answer at once. */
  Display* D = NULL;
  for (int Try = 0; !D && Try < 50; ++Try) {
    D = XOpenDisplay(NULL);
    if (!D)
      usleep(100000);
  }
  int DamageEvent = 0, DamageError = 0;
  if (!D || !XDamageQueryExtension(D, &DamageEvent, &DamageError)) {
    fprintf(stderr, "closelatency: no display with the DAMAGE extension\n");
    return 1;
  }
  XSetErrorHandler(Ignore);
  const Atom Opacity = XInternAtom(D, "_NET_WM_WINDOW_OPACITY", False);
  Window Root = DefaultRootWindow(D);
  XSelectInput(D, Root, SubstructureNotifyMask);
  XSync(D, False);
  pid_t Child = fork();
  if (Child == 0) {
    execvp(Argv[3], Argv + 3);
    _exit(127);
  }
  Window Splash = 0;
  double Mapped = -1, Latency = -1;
  int WaitStatus = 0, Ended = 0;
  while (!Ended) {
    while (XPending(D)) {
      XEvent E;
      XNextEvent(D, &E);
      if (E.type == MapNotify && E.xmap.event == Root) {
        if (!Splash && NameIs(D, E.xmap.window, "Form1")) {
          Splash = E.xmap.window;
          XDamageCreate(D, Splash, XDamageReportRawRectangles);
          XSelectInput(D, Splash, PropertyChangeMask);
        } else if (Mapped < 0 && NameIs(D, E.xmap.window, Title)) {
          Mapped = Now();
        }
      } else if (E.type == DamageEvent + XDamageNotify && Mapped >= 0 && Latency < 0) {
        Latency = Now() - Mapped;
      } else if (E.type == PropertyNotify && E.xproperty.atom == Opacity && Mapped >= 0 && Latency < 0) {
        Latency = Now() - Mapped;
      }
    }
    struct pollfd P = {ConnectionNumber(D), POLLIN, 0};
    poll(&P, 1, 20);
    if (waitpid(Child, &WaitStatus, WNOHANG) == Child)
      Ended = 1;
  }
  XCloseDisplay(D);
  if (Latency < 0) {
    fprintf(stderr, "closelatency: no splash change after the window '%s' was mapped\n", Title);
    return 1;
  }
  printf("latency_ms=%.2f\n", Latency);
  return 0;
}
