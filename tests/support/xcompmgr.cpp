#include "xcompmgr.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

TXcompmgr::~TXcompmgr() {
  if (FPid <= 0)
    return;
  kill(FPid, SIGTERM);
  waitpid(FPid, nullptr, 0);
}

bool TXcompmgr::Start(std::string& Error) {
  char Name[] = "xcompmgr";
  char* Argv[] = {Name, nullptr};
  // It reports every window that goes before it has looked at it: not the caller's output.
  posix_spawn_file_actions_t Quiet;
  posix_spawn_file_actions_init(&Quiet);
  posix_spawn_file_actions_addopen(&Quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&Quiet, 1, 2);
  const int Spawned = posix_spawnp(&FPid, Name, &Quiet, nullptr, Argv, environ);
  posix_spawn_file_actions_destroy(&Quiet);
  if (Spawned != 0) {
    FPid = -1;
    Error = "no xcompmgr to run";
    return false;
  }
  Display* Dpy = XOpenDisplay(nullptr);
  if (!Dpy) {
    Error = "cannot open the display for xcompmgr";
    return false;
  }
  // A compositor announces itself by owning this selection once it redirects the windows.
  const Atom Selection =
      XInternAtom(Dpy, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(Dpy))).c_str(), False);
  bool Up = false;
  for (int I = 0; I < 1000 && !Up; ++I) {
    Up = XGetSelectionOwner(Dpy, Selection) != 0;
    if (!Up)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XCloseDisplay(Dpy);
  if (!Up)
    Error = "xcompmgr did not take the screen within 10 s";
  return Up;
}
