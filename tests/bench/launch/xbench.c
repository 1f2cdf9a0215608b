#define _DEFAULT_SOURCE
#include "xbench.h"

#include <string.h>
#include <time.h>

double Now(void) {
  struct timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return T.tv_sec * 1e3 + T.tv_nsec / 1e6;
}

int Ignore(Display* D, XErrorEvent* E) {
  (void)D;
  (void)E;
  return 0;
}

int NameIs(Display* D, Window W, const char* Want) {
  char* Name = NULL;
  int Same = XFetchName(D, W, &Name) && Name && strcmp(Name, Want) == 0;
  if (Name)
    XFree(Name);
  return Same;
}
