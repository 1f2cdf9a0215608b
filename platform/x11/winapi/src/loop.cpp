// The message loop: the presenter's input, the timers and the descriptors watched for others, until
// a quit request comes up.
#include <poll.h>

#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "backend.h"
#include "presenter.h"
#include "timers.h"

namespace {
std::optional<int> QuitRequest;
std::map<int, std::function<void()>> Watched;

std::vector<int> WatchedFds() {
  std::vector<int> Fds;
  for (const auto& [Fd, Call] : Watched)
    Fds.push_back(Fd);
  return Fds;
}

// Calls the watchers of the descriptors readable now; one may unwatch another meanwhile.
void CallReadable() {
  if (Watched.empty())
    return;
  std::vector<pollfd> P;
  for (const auto& [Fd, Call] : Watched)
    P.push_back({Fd, POLLIN, 0});
  if (poll(P.data(), P.size(), 0) <= 0)
    return;
  for (const pollfd& F : P) {
    if (!(F.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
      continue;
    auto It = Watched.find(F.fd);
    if (It == Watched.end())
      continue;
    // The watcher may unwatch itself: it runs from a copy.
    auto Call = It->second;
    Call();
  }
}

void DoWork() {
  WinApi::FireDueTimers();
  CallReadable();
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
    DoWork();
    if (QuitRequest)
      continue;
    P.Wait(WinApi::NextTimerDue(), WatchedFds());
  }
}

void ProcessMessages() {
  Presenter::Current().DispatchPending(Presenter::Input());
  if (!QuitRequest)
    DoWork();
}

// The subset calls timer procedures from its own loop, so what they raise may pass straight out.
void CallFromSystem(const std::function<void()>& Call) {
  Call();
}

void PostQuit(int ExitCode) {
  QuitRequest = ExitCode;
}

void WatchReadable(int Fd, std::function<void()> Readable) {
  Watched[Fd] = std::move(Readable);
}

void UnwatchReadable(int Fd) {
  Watched.erase(Fd);
}

void ReportFatalError(const std::string& Title, const std::string& Message) {
  std::fprintf(stderr, "%s: %s\n", Title.c_str(), Message.c_str());
  std::fflush(stderr);
}

} // namespace Platform
