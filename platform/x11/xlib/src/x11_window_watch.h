// Other programs' top-level windows as they are mapped, seen through the root window.
#pragma once
#include <X11/Xlib.h>

#include <functional>

namespace X11 {

struct TDisplay;

class TWindowWatch {
public:
  // Starts looking: each window shown on the root now, and from now on each one mapped, is offered
  // to IsWanted by its _NET_WM_PID (or that of a client in a window manager's frame), until Found
  // is called once (from here, when a window shown already is wanted).
  void Start(TDisplay& D, std::function<bool(int Pid)> IsWanted, std::function<void()> Found);
  // Takes E when it is news of another program's window the watch wants; false for any other event.
  bool Take(TDisplay& D, const XEvent& E);

private:
  bool Wanted(TDisplay& D, Window W, int Depth);
  void Report();
  std::function<bool(int Pid)> FIsWanted;
  std::function<void()> FFound;
};

} // namespace X11
