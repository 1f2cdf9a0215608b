/* A status text update's latency to the screen, seen by the command itself: run under the splash
 * (splash --no-fade -- textlatency [N]), it waits for the splash's window to settle, then N times
 * (default 20) writes "text ..." to SPLASH_FD and times the first change of the splash's pixels
 * after it (DAMAGE on the splash's window), as one client sees both.
 * Prints "latency_ms=X" a line for each update; exit 1 when an update showed no change. */
#define _DEFAULT_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "xbench.h"

/* The viewable top-level window named Form1, or 0. */
static Window FindSplash(Display* D) {
  Window Root, Parent, *Children = NULL, Found = 0;
  unsigned N = 0;
  if (!XQueryTree(D, DefaultRootWindow(D), &Root, &Parent, &Children, &N))
    return 0;
  for (unsigned I = 0; I < N && !Found; ++I) {
    char* Name = NULL;
    XWindowAttributes A;
    if (XFetchName(D, Children[I], &Name) && Name && strcmp(Name, "Form1") == 0 &&
        XGetWindowAttributes(D, Children[I], &A) && A.map_state == IsViewable)
      Found = Children[I];
    if (Name)
      XFree(Name);
  }
  if (Children)
    XFree(Children);
  return Found;
}

/* Waits up to Ms for a damage event on the window; its time, or -1. */
static double NextDamage(Display* D, int DamageEvent, double Ms) {
  double End = Now() + Ms;
  for (;;) {
    while (XPending(D)) {
      XEvent E;
      XNextEvent(D, &E);
      if (E.type == DamageEvent + XDamageNotify)
        return Now();
    }
    double Left = End - Now();
    if (Left <= 0)
      return -1;
    struct pollfd P = {ConnectionNumber(D), POLLIN, 0};
    poll(&P, 1, (int)Left + 1);
  }
}

int main(int Argc, char** Argv) {
  int Runs = Argc > 1 ? atoi(Argv[1]) : 20;
  const char* Fd = getenv("SPLASH_FD");
  Display* D = XOpenDisplay(NULL);
  int DamageEvent = 0, DamageError = 0;
  if (!Fd || !*Fd || !D || !XDamageQueryExtension(D, &DamageEvent, &DamageError)) {
    fprintf(stderr, "textlatency: run under the splash, on a display with the DAMAGE extension\n");
    return 1;
  }
  XSetErrorHandler(Ignore);
  Window Splash = 0;
  for (int Try = 0; !Splash && Try < 1000; ++Try) {
    Splash = FindSplash(D);
    if (!Splash)
      usleep(10000);
  }
  if (!Splash) {
    fprintf(stderr, "textlatency: no splash window\n");
    return 1;
  }
  Damage Dmg = XDamageCreate(D, Splash, XDamageReportNonEmpty);
  /* Settled: no change for 300 ms. */
  while (NextDamage(D, DamageEvent, 300) >= 0)
    XDamageSubtract(D, Dmg, None, None);
  XDamageSubtract(D, Dmg, None, None);
  XSync(D, False);
  int Failed = 0;
  for (int I = 0; I < Runs; ++I) {
    char Line[64];
    int Len = snprintf(Line, sizeof Line, "text Update %d of %d\n", I + 1, Runs);
    double Sent = Now();
    if (write(atoi(Fd), Line, (size_t)Len) != Len)
      return 1;
    double Seen = NextDamage(D, DamageEvent, 2000);
    if (Seen < 0) {
      fprintf(stderr, "textlatency: no change on the splash after update %d\n", I + 1);
      Failed = 1;
    } else {
      printf("latency_ms=%.2f\n", Seen - Sent);
      fflush(stdout);
    }
    /* The next update in a later frame, and this one's damage all gone. */
    usleep(50000);
    XDamageSubtract(D, Dmg, None, None);
    XSync(D, False);
    while (XPending(D)) {
      XEvent E;
      XNextEvent(D, &E);
    }
  }
  XCloseDisplay(D);
  return Failed;
}
