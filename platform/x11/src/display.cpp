/*
 * Opens, describes and closes the process's X connection, which lives in one static state along
 * with the headless and shared-memory switches. Connection() connects on first use, then looks up
 * the extensions, the visual and the atoms before it publishes the result. X errors reach the
 * process through a handler that only records; Sync() waits for the server and collects the
 * record, and Check() turns it into an exception.
 */
#include "display.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <cstdlib>
#include <memory>

#include "sysutils.h"

namespace X11 {
namespace {

struct TState {
  std::unique_ptr<TDisplay> Conn;
  bool Headless = false;
  Platform::TRect Screen;
  bool ShmAllowed = true;
};
TState& State() {
  static TState S;
  return S;
}

// Xlib calls the handler in the middle of its own work, so it only records; Check() raises.
struct TRecordedError {
  bool Set = false;
  XErrorEvent Event{};
};
TRecordedError Recorded;

// Replaces Xlib's default handler, which ends the process. The first error is kept until Sync()
// takes it, since later ones are often just its consequences.
int RecordError(Display*, XErrorEvent* E) {
  if (!Recorded.Set) {
    Recorded.Set = true;
    Recorded.Event = *E;
  }
  return 0;
}

std::string DisplayName() {
  const char* N = std::getenv("DISPLAY");
  return N ? N : "";
}

void FindVisual(TDisplay& D) {
  XVisualInfo Info{};
  // Depth 32 alone won't do: pixels are composed as 0xAARRGGBB, so the masks must put red, green
  // and blue in exactly those bytes.
  if (XMatchVisualInfo(D.Dpy, D.Screen, 32, TrueColor, &Info) && Info.red_mask == 0xFF0000 &&
      Info.green_mask == 0xFF00 && Info.blue_mask == 0xFF) {
    D.Vis = Info.visual;
    D.Depth = 32;
    D.Argb = true;
  } else {
    // No alpha channel to draw into: the shape still cuts the picture out.
    D.Vis = DefaultVisual(D.Dpy, D.Screen);
    D.Depth = DefaultDepth(D.Dpy, D.Screen);
  }
  // X answers BadMatch when a window's colormap belongs to another visual, so the map is made for
  // the visual chosen above.
  D.Cmap = XCreateColormap(D.Dpy, D.Root, D.Vis, AllocNone);
}

void QueryExtensions(TDisplay& D) {
  int Event = 0, Error = 0;
  if (!XShapeQueryExtension(D.Dpy, &Event, &Error))
    throw EOSError("XShapeQueryExtension failed: the X server has no SHAPE extension");
  // Shared memory only helps (and only works) when the server runs on this machine.
  std::string Name = DisplayString(D.Dpy);
  // ":0" and "unix:0" count as local; "localhost:10.0", as a forwarded display is often called,
  // does not.
  bool Local = !Name.empty() && (Name[0] == ':' || Name.rfind("unix:", 0) == 0);
  D.HasShm = Local && XShmQueryExtension(D.Dpy);
  int Major = 0, Minor = 0;
  D.HasRandr15 = XRRQueryExtension(D.Dpy, &Event, &Error) && XRRQueryVersion(D.Dpy, &Major, &Minor) &&
                 (Major > 1 || (Major == 1 && Minor >= 5));
}

void InternAtoms(TDisplay& D) {
  const char* Names[] = {"WM_NAME",          "_NET_WM_NAME",  "UTF8_STRING",          "_NET_WM_WINDOW_TYPE",
                         "_NET_WM_WINDOW_TYPE_SPLASH", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_PID"};
  // One round trip fetches all the atoms. The assignments below go by position, so they must keep
  // the order of Names.
  Atom A[8];
  XInternAtoms(D.Dpy, const_cast<char**>(Names), 8, False, A);
  D.WmName = A[0];
  D.NetWmName = A[1];
  D.Utf8String = A[2];
  D.NetWmWindowType = A[3];
  D.NetWmWindowTypeSplash = A[4];
  D.NetWmState = A[5];
  D.NetWmStateAbove = A[6];
  D.NetWmPid = A[7];
}

} // namespace

// The connection is stored only after the whole setup has passed Check(). A failure closes it and
// leaves the state empty, so the next call tries again from the start.
TDisplay* Connection() {
  TState& S = State();
  if (S.Headless) return nullptr;
  if (S.Conn) return S.Conn.get();
  auto D = std::make_unique<TDisplay>();
  D->Dpy = XOpenDisplay(nullptr);
  if (!D->Dpy) throw EOSError(Format("Can't open display %s", DisplayName().c_str()));
  XSetErrorHandler(RecordError);
  D->Screen = DefaultScreen(D->Dpy);
  D->Root = RootWindow(D->Dpy, D->Screen);
  try {
    QueryExtensions(*D);
    FindVisual(*D);
    InternAtoms(*D);
    // Held keys repeat as presses only, as on Windows.
    XkbSetDetectableAutoRepeat(D->Dpy, True, nullptr);
    Check(*D, "XOpenDisplay");
  } catch (...) {
    XCloseDisplay(D->Dpy);
    throw;
  }
  S.Conn = std::move(D);
  return S.Conn.get();
}

TDisplay* ConnectionIfOpen() { return State().Conn.get(); }

bool Headless() { return State().Headless; }

// Leaves an open connection open: Connection() then returns nullptr, while ConnectionIfOpen()
// still hands it out.
void SetHeadless(bool On, Platform::TRect Screen) {
  State().Headless = On;
  State().Screen = Screen;
}

Platform::TRect HeadlessScreen() { return State().Screen; }

bool ShmAllowed() { return State().ShmAllowed; }
void SetShmAllowed(bool Allowed) { State().ShmAllowed = Allowed; }

// Destroys the TDisplay, so whatever keeps a pointer to it, such as a TSurface, must be gone
// first. The record is cleared so that an old error isn't blamed on the next connection.
void CloseConnection() {
  TState& S = State();
  if (!S.Conn) return;
  XFreeColormap(S.Conn->Dpy, S.Conn->Cmap);
  XCloseDisplay(S.Conn->Dpy);
  S.Conn.reset();
  Recorded = {};
}

std::string Sync(TDisplay& D) {
  // False keeps the queued events. The error found may stem from any request since the last
  // Sync(), not just the latest.
  XSync(D.Dpy, False);
  if (!Recorded.Set) return {};
  XErrorEvent E = Recorded.Event;
  Recorded = {};
  char Text[256] = {};
  XGetErrorText(D.Dpy, E.error_code, Text, sizeof Text);
  return Format("%s (request %d.%d)", Text, E.request_code, E.minor_code);
}

void Check(TDisplay& D, const char* Call) {
  std::string Error = Sync(D);
  if (!Error.empty()) throw EOSError(Format("%s failed: %s", Call, Error.c_str()));
}

} // namespace X11
