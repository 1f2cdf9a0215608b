// The process's one X connection and what the backend learned about the server.
#pragma once
#include <X11/Xlib.h>

#include "backend.h"
#include "wire.h"

namespace X11 {

struct TDisplay {
  Display* Dpy = nullptr;
  int Screen = 0;
  Window Root = 0;
  Visual* Vis = nullptr; // 32-bit ARGB when the server has one
  int Depth = 0;
  bool Argb = false;
  Colormap Cmap = 0;
  bool HasShm = false; // usable: present, and the server runs on this machine
  TExtensions Ext;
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

// X errors arrive some time after the request that caused them. Each call that sends requests
// tags them with its name first, so that wherever an error surfaces it names the call that failed.
void Tag(TDisplay& D, const char* Call);

// Waits until the server has handled every request sent so far; raises EOSError naming the call
// that failed (Call when no tag covers the request) and the X error text.
void Check(TDisplay& D, const char* Call);
// Like Check, but hands back the error text instead of raising (empty when all went well).
std::string Sync(TDisplay& D);
// Sends what is buffered and takes what the server has answered so far, without waiting; raises
// like Check for an error among it.
void Poll(TDisplay& D);
// Raises like Check for an error Xlib has already read, without touching the connection.
void RaiseRecorded(TDisplay& D);

// The primary RandR monitor, else the first one, else the whole screen.
Platform::TRect MonitorRect(TDisplay& D);

} // namespace X11
