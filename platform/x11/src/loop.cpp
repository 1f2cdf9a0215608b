// The message loop: X events and timers, until a quit request comes up.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "backend.h"
#include "display.h"
#include "input.h"
#include "sysutils.h"
#include "timers.h"

namespace X11 {
namespace {

std::optional<int> QuitRequest;

void DrainEvents(TDisplay* D) {
  if (!D)
    return;
  while (XPending(D->Dpy) > 0) {
    XEvent E;
    XNextEvent(D->Dpy, &E);
    DispatchEvent(E);
  }
  // Errors come in with the events; the failed call is named even when nothing waited for it.
  RaiseRecorded(*D);
}

void WaitForWork(TDisplay* D) {
  const auto Next = NextTimerDue();
  int Timeout = -1;
  if (Next) {
    auto Left = std::chrono::ceil<std::chrono::milliseconds>(*Next - TClock::now()).count();
    Timeout = static_cast<int>(std::clamp<long long>(Left, 0, 1 << 30));
  }
  if (!D) {
    if (!Next)
      throw EOSError("RunMessageLoop failed: headless, with no timer and no quit request to wait for");
    std::this_thread::sleep_until(*Next);
    return;
  }
  // Flushing can read events into Xlib's queue, where poll() can't see them: flush first, then look.
  XFlush(D->Dpy);
  if (XQLength(D->Dpy) > 0 || Timeout == 0)
    return;
  pollfd P{ConnectionNumber(D->Dpy), POLLIN, 0};
  if (poll(&P, 1, Timeout) < 0 && errno != EINTR)
    throw EOSError(Format("poll failed: %s", std::strerror(errno)));
}

} // namespace
} // namespace X11

namespace Platform {
using namespace X11;

int RunMessageLoop() {
  for (;;) {
    TDisplay* D = Connection();
    DrainEvents(D);
    // A quit request waits behind the input already queued, and timers wait behind it.
    if (QuitRequest) {
      int Code = *QuitRequest;
      QuitRequest.reset();
      return Code;
    }
    FireDueTimers();
    if (QuitRequest)
      continue;
    WaitForWork(D);
  }
}

void ProcessMessages() {
  TDisplay* D = Connection();
  DrainEvents(D);
  if (!QuitRequest)
    FireDueTimers();
}

void PostQuit(int ExitCode) {
  QuitRequest = ExitCode;
}

void ReportFatalError(const std::string& Title, const std::string& Message) {
  std::fprintf(stderr, "%s: %s\n", Title.c_str(), Message.c_str());
  std::fflush(stderr);
}

} // namespace Platform
