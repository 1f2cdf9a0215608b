// The command's own Wayland socket: every connection to it is relayed to the real compositor by a
// small process of its own, which says when a toplevel of any of them first shows a buffer.
#pragma once
#include <string>

struct TWaylandRelay {
  int ShownFd = -1;    // readable once a relayed toplevel has shown; close-on-exec
  std::string Display; // the WAYLAND_DISPLAY to give the command
};

// Starts the relay for WAYLAND_DISPLAY under XDG_RUNTIME_DIR. Call it while this process has a
// single thread (it forks). False when there is nothing to relay (no WAYLAND_DISPLAY, or WAYLAND_SOCKET
// handing the command a connection already made), and when the relay cannot start: then Error says why.
// The relay outlives this process as long as a relayed connection is open; it stops taking new ones
// once this process has ended and none is open, and removes its socket.
bool StartWaylandRelay(TWaylandRelay* Out, std::string* Error);
// Once ShownFd is readable: true when a toplevel showed, false when the relay ended without one.
bool WaylandToplevelShown(int ShownFd);
