// The process's one X connection and what the backend learned about the server.
#pragma once
#include <X11/Xlib.h>

#include "backend.h"

namespace X11 {

struct TDisplay {
  Display* Dpy = nullptr;
  int Screen = 0;
  Window Root = 0;
  Visual* Vis = nullptr; // 32-bit ARGB when the server has one
  int Depth = 0;
  bool Argb = false;
  Colormap Cmap = 0;
  bool HasShm = false;
  bool HasRandr15 = false;
  Atom WmName = 0, NetWmName = 0, Utf8String = 0, NetWmWindowType = 0, NetWmWindowTypeSplash = 0,
       NetWmState = 0, NetWmStateAbove = 0, NetWmPid = 0;
};

// Opens the display on first use. Raises EOSError when it can't; in headless mode returns nullptr.
TDisplay* Connection();
// The open connection, or nullptr; never opens one.
TDisplay* ConnectionIfOpen();
bool Headless();
void SetHeadless(bool On, Platform::TRect Screen);
Platform::TRect HeadlessScreen();
bool ShmAllowed();
void SetShmAllowed(bool Allowed);
void CloseConnection();

// Waits until the server has handled every request sent so far; raises EOSError naming Call and
// the X error text if any of them failed.
void Check(TDisplay& D, const char* Call);
// Like Check, but hands back the error text instead of raising (empty when all went well).
std::string Sync(TDisplay& D);

// The primary RandR monitor, else the first one, else the whole screen.
Platform::TRect MonitorRect(TDisplay& D);

} // namespace X11
