#include "display.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xproto.h>
#include <xcb/shm.h>

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lost_display.h"
#include "sysutils.h"
#include "visual.h"

namespace X11 {
namespace {

// Xlib calls the handler in the middle of its own work, so it only records; Check() raises.
struct TRecordedError {
  bool Set = false;
  XErrorEvent Event{};
};
TRecordedError Recorded;

// The first request of each recent tagged call; a ring, as errors come back within a few calls.
struct TTag {
  unsigned long Serial = 0;
  const char* Call = nullptr;
};
std::array<TTag, 64> Tags;
size_t TagCount = 0;

const char* TaggedCall(unsigned long Serial) {
  const TTag* Best = nullptr;
  for (const TTag& T : Tags)
    if (T.Call && T.Serial <= Serial && (!Best || T.Serial > Best->Serial))
      Best = &T;
  return Best ? Best->Call : nullptr;
}

// For requests sent by no tagged call: the call the presenter makes them with.
const char* RequestName(const TDisplay& D, int Major) {
  switch (Major) {
  case X_CreateWindow:
    return "XCreateWindow";
  case X_ChangeWindowAttributes:
    return "XChangeWindowAttributes";
  case X_DestroyWindow:
    return "XDestroyWindow";
  case X_MapWindow:
    return "XMapRaised";
  case X_UnmapWindow:
    return "XUnmapWindow";
  case X_ConfigureWindow:
    return "XConfigureWindow";
  case X_ChangeProperty:
    return "XChangeProperty";
  case X_SetInputFocus:
    return "XSetInputFocus";
  case X_CreatePixmap:
    return "XCreatePixmap";
  case X_CreateGC:
    return "XCreateGC";
  case X_PutImage:
    return "XPutImage";
  case X_CopyArea:
    return "XCopyArea";
  case X_ClearArea:
    return "XClearWindow";
  default:
    break;
  }
  if (Major == D.Ext.Shape)
    return "XShapeCombineRectangles";
  if (Major == D.Ext.Shm)
    return "XShmPutImage";
  return nullptr;
}

int RecordError(Display*, XErrorEvent* E) {
  if (!Recorded.Set) {
    Recorded.Set = true;
    Recorded.Event = *E;
  }
  return 0;
}

// Xlib ends the process once this returns, and the connection is unusable: say why, and end it
// (once the command, if one runs, has ended).
int LostConnection(Display* Dpy) {
  int Err = errno;
  const char* Reason = "the server closed the connection";
  // A broken or reset socket, or nothing to read at all, is the server going away.
  if (Err != 0 && Err != EPIPE && Err != ECONNRESET && Err != EAGAIN)
    Reason = std::strerror(Err);
  char Message[512];
  const int N = std::snprintf(Message, sizeof Message, "splash: lost the connection to the display %s (%s)\n",
                              DisplayString(Dpy), Reason);
  std::fflush(stderr);
  Platform::DisplayLost(Message, static_cast<unsigned long>(std::clamp(N, 0, int(sizeof Message) - 1)));
}

std::string DisplayName() {
  const char* N = std::getenv("DISPLAY");
  return N ? N : "";
}

// Xlib waits for a server's greeting without a bound: a timer ends a wait no server answers.
// The message is made beforehand, as the signal handler may only write it out.
char TimeoutMessage[512];
size_t TimeoutLength = 0;

void ConnectTimedOut(int) {
  Platform::DisplayLost(TimeoutMessage, TimeoutLength);
}

// Seconds to wait for the server: SPLASH_CONNECT_TIMEOUT, else 10.
double ConnectTimeout() {
  if (const char* V = std::getenv("SPLASH_CONNECT_TIMEOUT")) {
    char* End = nullptr;
    double Seconds = std::strtod(V, &End);
    if (End != V && *End == 0 && Seconds > 0 && Seconds <= 3600)
      return Seconds;
  }
  return 10;
}

Display* OpenWithin(const std::string& Name) {
  const double Seconds = ConnectTimeout();
  int N = std::snprintf(TimeoutMessage, sizeof TimeoutMessage,
                        "splash: cannot open display %s: the server did not answer within %g s\n",
                        Name.c_str(), Seconds);
  TimeoutLength = std::min(static_cast<size_t>(std::max(N, 0)), sizeof TimeoutMessage - 1);
  struct sigaction Action = {};
  struct sigaction Old = {};
  Action.sa_handler = ConnectTimedOut;
  sigemptyset(&Action.sa_mask);
  sigaction(SIGALRM, &Action, &Old);
  itimerval Timer{}, OldTimer{};
  Timer.it_value.tv_sec = static_cast<time_t>(Seconds);
  Timer.it_value.tv_usec =
      static_cast<suseconds_t>((Seconds - static_cast<double>(Timer.it_value.tv_sec)) * 1e6);
  setitimer(ITIMER_REAL, &Timer, &OldTimer);
  Display* Dpy = XOpenDisplay(nullptr);
  setitimer(ITIMER_REAL, &OldTimer, nullptr);
  sigaction(SIGALRM, &Old, nullptr);
  return Dpy;
}

// Everything the backend asks the server at start-up, in two round trips.
void QueryServer(TDisplay& D) {
  const char* Names[] = {
      "_NET_WM_NAME",  "UTF8_STRING",         "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_SPLASH",
      "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_PID",         "_NET_WM_WINDOW_OPACITY",
      nullptr};
  const std::string Cm = "_NET_WM_CM_S" + std::to_string(D.Screen);
  Names[8] = Cm.c_str();
  Atom A[9];
  // Its extension's answer comes with the others'; its own questions go right after them.
  D.Scaling.Prepare(D);
  D.Ext = QueryExtensionsAndAtoms(D, Names, A, 9);
  D.Scaling.Ask(D);
  D.NetWmName = A[0];
  D.Utf8String = A[1];
  D.NetWmWindowType = A[2];
  D.NetWmWindowTypeSplash = A[3];
  D.NetWmState = A[4];
  D.NetWmStateAbove = A[5];
  D.NetWmPid = A[6];
  D.NetWmWindowOpacity = A[7];
  D.NetWmCmScreen = A[8];
  // Answered while the first window is made, in time for its first frame.
  if (D.Argb)
    AskCompositor(D);
  if (!D.Ext.Shape)
    throw EOSError("XShapeQueryExtension failed: the X server has no SHAPE extension");
  // Shared memory only helps (and only works) when the server runs on this machine.
  std::string Name = DisplayString(D.Dpy);
  bool Local = !Name.empty() && (Name[0] == ':' || Name.rfind("unix:", 0) == 0);
  D.HasShm = Local && D.Ext.Shm;
}

} // namespace

void GiveUpOpening() {
  char Message[512];
  const int N =
      std::snprintf(Message, sizeof Message,
                    "splash: cannot open display %s: the server did not answer before the command ended\n",
                    DisplayName().c_str());
  Platform::DisplayLost(Message, static_cast<unsigned long>(std::clamp(N, 0, int(sizeof Message) - 1)));
}

std::unique_ptr<TDisplay> OpenDisplay() {
  auto D = std::make_unique<TDisplay>();
  // A write to a server that has gone must fail with EPIPE for Xlib to report, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  XSetIOErrorHandler(LostConnection);
  // Xlib's XKB costs XOpenDisplay two round trips for what only key presses use: Xlib then reads
  // keys by the core keyboard map, which it asks for at the first key, and our XKB requests go
  // out on XCB with the others.
  XkbIgnoreExtension(True);
  std::string Name = DisplayName();
  D->Dpy = OpenWithin(Name);
  if (!D->Dpy) {
    throw EDisplayError(Name.empty() ? "cannot open a display: DISPLAY is not set"
                                     : Format("cannot open display %s", Name.c_str()));
  }
  D->Xcb = XGetXCBConnection(D->Dpy);
  XSetErrorHandler(RecordError);
  D->Screen = DefaultScreen(D->Dpy);
  D->Root = RootWindow(D->Dpy, D->Screen);
  ChooseVisual(*D);
  QueryServer(*D);
  RaiseRecorded(*D);
  return D;
}

TDisplay::~TDisplay() {
  if (!Dpy)
    return;
  DropMonitorQuestion(*this);
  DropCompositorQuestion(*this);
  if (Cmap)
    XFreeColormap(Dpy, Cmap);
  XCloseDisplay(Dpy);
  Recorded = {};
  Tags = {};
  TagCount = 0;
}

void Tag(TDisplay& D, const char* Call) {
  // The function, not the macro: it counts the requests sent through XCB too.
  TagAt(XNextRequest(D.Dpy), Call);
}

void TagAt(unsigned long Serial, const char* Call) {
  Tags[TagCount++ % Tags.size()] = {Serial, Call};
}

namespace {
// The recorded error as "Call failed: text (request major.minor)", and forgets it.
std::string TakeRecorded(TDisplay& D, const char* Fallback) {
  if (!Recorded.Set)
    return {};
  XErrorEvent E = Recorded.Event;
  Recorded = {};
  char Text[256] = {};
  // Error codes of MIT-SHM have no text in Xlib without libXext.
  if (D.Ext.Shm && E.error_code == D.Ext.ShmError + XCB_SHM_BAD_SEG)
    std::snprintf(Text, sizeof Text, "BadShmSeg (invalid shared segment parameter)");
  else
    XGetErrorText(D.Dpy, E.error_code, Text, sizeof Text);
  const char* Call = TaggedCall(E.serial);
  if (!Call)
    Call = RequestName(D, E.request_code);
  if (!Call)
    Call = Fallback;
  return Format("%s failed: %s (request %d.%d)", Call, Text, E.request_code, E.minor_code);
}
} // namespace

std::string Sync(TDisplay& D) {
  XSync(D.Dpy, False);
  return TakeRecorded(D, "X request");
}

void Check(TDisplay& D, const char* Call) {
  XSync(D.Dpy, False);
  std::string Error = TakeRecorded(D, Call);
  if (!Error.empty())
    throw EOSError(Error);
}

void Poll(TDisplay& D) {
  // Not XEventsQueued: with events already queued it neither sends nor reads.
  XFlush(D.Dpy);
  // Requests sent through XCB alone fail there first; Xlib learns of it only on its next read.
  if (xcb_connection_has_error(D.Xcb))
    LostConnection(D.Dpy);
  RaiseRecorded(D);
}

void RaiseRecorded(TDisplay& D) {
  std::string Error = TakeRecorded(D, "X request");
  if (!Error.empty())
    throw EOSError(Error);
}

} // namespace X11
