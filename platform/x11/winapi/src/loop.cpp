// The message loop: the presenter's input and the timers, until a quit request comes up.
#include <cstdio>
#include <optional>

#include "backend.h"
#include "presenter.h"
#include "timers.h"

namespace {
std::optional<int> QuitRequest;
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
    if (QuitRequest)
      continue;
    P.Wait(WinApi::NextTimerDue());
  }
}

void ProcessMessages() {
  Presenter::Current().DispatchPending(Presenter::Input());
  if (!QuitRequest)
    WinApi::FireDueTimers();
}

void PostQuit(int ExitCode) {
  QuitRequest = ExitCode;
}

void ReportFatalError(const std::string& Title, const std::string& Message) {
  std::fprintf(stderr, "%s: %s\n", Title.c_str(), Message.c_str());
  std::fflush(stderr);
}

} // namespace Platform
