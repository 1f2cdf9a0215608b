// Which process a window on the screen stands for, from what the server and the window say.
#pragma once
#include <string_view>

namespace X11 {

// What is known of a window's owner; 0 or empty where nothing is.
struct TWindowClaims {
  int ServerPid = 0;        // X-Resource's local client pid: the server's own word
  int PropertyPid = 0;      // _NET_WM_PID, which any client may write
  std::string_view Machine; // WM_CLIENT_MACHINE
};

// The process the window belongs to, 0 when none can be trusted: the server's pid where it gives
// one (a forged _NET_WM_PID then changes nothing), else _NET_WM_PID unless the window says it
// comes from another machine than ThisHost.
int WindowOwner(const TWindowClaims& Claims, std::string_view ThisHost);

// Whether two host names name the same machine: equal but for case, or one the other's first
// label ("box" and "box.example.org").
bool SameHost(std::string_view A, std::string_view B);

} // namespace X11
