/* What the launcher benchmarks share: a monotonic clock and the X questions each of them asks. */
#pragma once
#include <X11/Xlib.h>

/* Milliseconds on the monotonic clock. */
double Now(void);
/* An X error handler for windows that may vanish while they are asked about. */
int Ignore(Display* D, XErrorEvent* E);
/* Whether W's WM_NAME is Want. */
int NameIs(Display* D, Window W, const char* Want);
