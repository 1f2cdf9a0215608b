/* A private Xvfb on a display number it picks itself (-displayfd), so parallel runs never collide:
 * the one way the C and C++ tests, benchmarks and reference programs start an X server. */
#pragma once
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  pid_t Pid;        /* -1 when not running */
  char Display[16]; /* ":N" once started */
  char Error[96];   /* why it did not start */
} TXvfbServer;

/* Starts Xvfb with a Width x Height x Depth screen, listening on no TCP port and never resetting
 * (else it restarts when its last client leaves and refuses the next), ExtraArgs (NULL-terminated,
 * or NULL) after those. 1 once it accepts connections; 0 with Error set ("no Xvfb on PATH" when
 * there is none). The server has a session of its own, its output goes nowhere, and it ends with
 * the process that started it, however that ends. */
int XvfbStart(TXvfbServer* Server, int Width, int Height, int Depth, const char* const* ExtraArgs);
/* Stops it and waits for it (SIGTERM, then SIGKILL after 3 s); nothing when it is not running. */
void XvfbStop(TXvfbServer* Server);

#ifdef __cplusplus
}
#endif
