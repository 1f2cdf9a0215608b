// The X connection and what the presenter learned about the server.
#pragma once
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend.h"
#include "extensions.h"
#include "pixelformat.h"
#include "server_scaling.h"

namespace X11 {

class TXWindow;

struct TDisplay {
  Display* Dpy = nullptr;
  xcb_connection_t* Xcb = nullptr; // Xlib's own connection, for the extensions
  int Screen = 0;
  Window Root = 0;
  Visual* Vis = nullptr; // 32-bit ARGB when the server has one (see ChooseVisual)
  int Depth = 0;
  bool Argb = false; // frames show their translucency
  TPixelFormat PixelFormat;
  Colormap Cmap = 0;
  bool HasShm = false; // usable: present, and the server runs on this machine
  TExtensions Ext;
  TMonitorQuestion Monitors;
  TCompositorQuestion Compositor;
  TServerScaling Scaling;
  std::vector<TXWindow*> Windows; // the live windows on this connection
  Atom NetWmName = 0, Utf8String = 0, NetWmWindowType = 0, NetWmWindowTypeSplash = 0, NetWmState = 0,
       NetWmStateAbove = 0, NetWmPid = 0, NetWmWindowOpacity = 0;
  Atom NetWmCmScreen = 0; // _NET_WM_CM_Sn: a compositing manager owns it
  ~TDisplay();
};

// No display to show anything on. Not an Exception: nothing the program was reading or doing is at
// fault, so no caller words it as its own error.
class EDisplayError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Opens the display named by DISPLAY. Raises EDisplayError when it can't.
std::unique_ptr<TDisplay> OpenDisplay();
// Ends the process as a display lost: the program has no more use for it (a launch's command has
// ended) and it is still opening.
[[noreturn]] void GiveUpOpening();

// X errors arrive some time after the request that caused them. Each call that sends requests
// tags them with its name first, so that wherever an error surfaces it names the call that failed.
void Tag(TDisplay& D, const char* Call);
// The same for a request sent through XCB, after the fact, by its serial.
void TagAt(unsigned long Serial, const char* Call);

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
// Every RandR monitor (else the whole screen) cut to the desktop's work area when a window
// manager publishes one.
std::vector<Platform::TRect> MonitorWorkAreas(TDisplay& D);
// The index of the RandR monitor under the pointer, 0 when none is.
int MonitorAtCursor(TDisplay& D);

} // namespace X11
