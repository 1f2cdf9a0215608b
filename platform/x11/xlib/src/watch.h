// Other programs' top-level windows as they are mapped, seen through the root window.
#pragma once
#include <X11/Xlib.h>

#include <functional>

namespace X11 {

struct TDisplay;

// Starts looking: from now on each window mapped on the root is offered to IsWanted by its
// _NET_WM_PID (or that of a client in a window manager's frame), until Found is called once.
void WatchMapped(TDisplay& D, std::function<bool(int Pid)> IsWanted, std::function<void()> Found);
// Looks at W, just mapped on the root window.
void SeeMapped(TDisplay& D, Window W);

} // namespace X11
