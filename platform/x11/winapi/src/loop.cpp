// The message loop: the presenter's input, the timers and the started command, until a quit
// request comes up.
#include <cstdio>
#include <optional>
#include <vector>

#include "backend.h"
#include "presenter.h"
#include "timers.h"
#include "watch.h"

namespace {
std::optional<int> QuitRequest;

// The first timer or alarm due.
std::optional<WinApi::TClock::time_point> NextDue() {
  auto Next = WinApi::NextTimerDue();
  if (auto Due = WinApi::WatchDue(); Due && (!Next || *Due < *Next))
    Next = Due;
  return Next;
}

std::vector<int> Readable() {
  if (int Fd = WinApi::WatchFd(); Fd >= 0)
    return {Fd};
  return {};
}
} // namespace

namespace Platform {

int RunMessageLoop() {
  for (;;) {
    Presenter::TPresenter& P = Presenter::Current();
    P.DispatchPending(Presenter::Input());
    // A quit request waits behind the input already queued, and timers wait behind it.
    if (QuitRequest) {
      int Code = *QuitRequest;
      QuitRequest.reset();
      return Code;
    }
    WinApi::FireDueTimers();
    WinApi::WatchWork();
    if (QuitRequest)
      continue;
    P.Wait(NextDue(), Readable());
  }
}

void ProcessMessages() {
  Presenter::Current().DispatchPending(Presenter::Input());
  if (!QuitRequest) {
    WinApi::FireDueTimers();
    WinApi::WatchWork();
  }
}

void PostQuit(int ExitCode) {
  QuitRequest = ExitCode;
}

void ReportFatalError(const std::string& Title, const std::string& Message) {
  std::fprintf(stderr, "%s: %s\n", Title.c_str(), Message.c_str());
  std::fflush(stderr);
}

} // namespace Platform
