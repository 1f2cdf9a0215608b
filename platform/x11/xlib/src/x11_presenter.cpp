// The X11 presenter and its share of the message loop: X events in, and the wait for them and for
// the descriptors watched for others.
#include "x11_presenter.h"

#include <X11/Xauth.h>

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "deferred_window.h"
#include "lost_display.h"
#include "x11_input.h"
#include "sysutils.h"
#include "xwindow.h"

namespace X11 {
namespace {

// A thread started while this one goes on computing waits in this processor's queue until the
// scheduler moves it (0.3 to 2 ms on a virtual machine, measured): kept off this processor, it
// starts at once on an idle one (0.1 to 0.2 ms). It ends once the display is open.
void StartElsewhere(std::thread& Thread) {
  cpu_set_t Allowed;
  const int Here = sched_getcpu();
  if (Here < 0 || sched_getaffinity(0, sizeof Allowed, &Allowed) != 0 || CPU_COUNT(&Allowed) < 2 ||
      !CPU_ISSET(Here, &Allowed))
    return;
  CPU_CLR(Here, &Allowed);
  pthread_setaffinity_np(Thread.native_handle(), sizeof Allowed, &Allowed);
}

// Waits, holding L's lock, until Done(); a program that meanwhile has no more use for the display
// (a launch whose command has ended) gives it up rather than wait for a server that never answers.
template <class TLearning, class TDone>
void AwaitOpening(TLearning& L, std::unique_lock<std::mutex>& Hold, TDone Done) {
  while (!L.Changed.wait_for(Hold, std::chrono::milliseconds(20), Done))
    if (Platform::OpeningNoLongerWanted())
      GiveUpOpening();
}

} // namespace

// The system lets a sleeping thread wake up to 50 us late, to gather wake-ups: the first frame and
// every step of a fade wait for a timer, and then came 50-75 us after it.
TX11Presenter::TX11Presenter() {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}
TX11Presenter::~TX11Presenter() {
  if (FOpening.joinable())
    FOpening.join();
}

void TX11Presenter::Prepare() {
  if (FDisplay || FOpening.joinable())
    return;
  // libXau makes the buffer of the credentials file's name at its first call, unguarded: made now,
  // the two threads below only write the same name into it.
  XauFileName();
  FLearning = std::make_shared<TLearning>();
  // First, as it is needed first: its own connection, on plain XCB, answered in two round trips
  // after the server's greeting, while Xlib's waits three before the program asks anything.
  std::thread Learner([Learning = FLearning] {
    if (Learning->Claimed.exchange(true))
      return;
    TServerFacts Facts;
    const bool Ok = LearnServerFacts(Facts);
    {
      std::lock_guard<std::mutex> L(Learning->Lock);
      Learning->Facts = Facts;
      Learning->Ok = Ok;
    }
    Learning->Finish(&TLearning::Learnt);
  });
  StartElsewhere(Learner);
  // Nothing waits for it at the end: a server that never answers it holds only it.
  Learner.detach();
  FOpen = std::make_shared<TOpening>();
  // Nothing else touches Xlib until Connection() has joined the thread.
  FOpening = std::thread([Open = FOpen, Learning = FLearning] {
    struct TSayOpened {
      TLearning& L;
      ~TSayOpened() { L.Finish(&TLearning::Opened); }
    } SayOpened{*Learning};
    if (Open->Claimed.exchange(true))
      return;
    try {
      Open->Display = OpenDisplay();
    } catch (...) {
      Open->Failure = std::current_exception();
    }
    Open->Finished = true;
  });
  StartElsewhere(FOpening);
}

const TServerFacts* TX11Presenter::EarlyFacts() {
  if (!FOpen || !FLearning)
    return nullptr;
  TLearning& L = *FLearning;
  // Not run yet (a busy machine): it never will, and the connection is waited for instead.
  if (!L.Claimed.exchange(true)) {
    L.Finish(&TLearning::Learnt);
    return nullptr;
  }
  std::unique_lock<std::mutex> Hold(L.Lock);
  AwaitOpening(L, Hold, [&] { return L.Learnt || L.Opened; });
  return L.Learnt && L.Ok ? &L.Facts : nullptr;
}

bool TX11Presenter::StillOpening() const {
  bool Opening = false;
  // A thread not yet run finds the work taken and does nothing.
  if (FLearning && FLearning->Claimed.exchange(true)) {
    std::lock_guard<std::mutex> L(FLearning->Lock);
    Opening = !FLearning->Learnt;
  }
  if (FOpen && FOpening.joinable() && FOpen->Claimed.exchange(true))
    Opening |= !FOpen->Finished;
  return Opening;
}

TDisplay& TX11Presenter::Connection() {
  if (FOpening.joinable()) {
    std::shared_ptr<TOpening> Open = std::move(FOpen);
    // A thread the system has not run yet (a busy machine) is not waited for: it finds the work
    // taken, and the connection is opened here.
    if (!Open->Claimed.exchange(true)) {
      FOpening.detach();
    } else {
      {
        std::unique_lock<std::mutex> Hold(FLearning->Lock);
        AwaitOpening(*FLearning, Hold, [&] { return FLearning->Opened; });
      }
      FOpening.join();
      FDisplay = std::move(Open->Display);
      // Reported once, as a failed open is; the next call tries again.
      if (Open->Failure)
        std::rethrow_exception(Open->Failure);
    }
  }
  if (!FDisplay)
    FDisplay = OpenDisplay();
  return *FDisplay;
}

std::unique_ptr<Presenter::TWindow> TX11Presenter::CreateWindow(HWND Owner,
                                                                const Presenter::TWindowSetup& Setup) {
  // While the connection opens, the window waits for the first call that needs the server.
  if (FOpen)
    return std::make_unique<TDeferredWindow>(*this, Owner, Setup, FAllowShm);
  return std::make_unique<TXWindow>(Connection(), Owner, Setup, FAllowShm);
}

Platform::TRect TX11Presenter::PrimaryMonitor() {
  if (const TServerFacts* F = EarlyFacts())
    return F->Monitor;
  return MonitorRect(Connection());
}

std::vector<Platform::TRect> TX11Presenter::MonitorWorkAreas() {
  return X11::MonitorWorkAreas(Connection());
}

int TX11Presenter::MonitorAtCursor() {
  return X11::MonitorAtCursor(Connection());
}

void TX11Presenter::WatchMappedWindows(std::function<bool(int Pid)> IsWanted, std::function<void()> Found) {
  FWatch.Start(Connection(), std::move(IsWanted), std::move(Found));
}

void TX11Presenter::WatchXMessages(const std::string& Type, const std::string& BeginType,
                                   std::function<void(const Platform::TXMessagePiece&)> Piece) {
  FMessages.Start(Connection(), Type, BeginType, std::move(Piece));
}

void TX11Presenter::UnwatchXMessages() {
  FMessages.Stop(FDisplay.get());
}

bool TX11Presenter::SendXMessage(const std::string& Type, const std::string& BeginType,
                                 const std::vector<Platform::TXMessagePiece>& Pieces) {
  // Only on a connection already open: a display never reached is not opened for a message.
  return FDisplay && TRootMessages::Send(*FDisplay, Type, BeginType, Pieces);
}

void TX11Presenter::DispatchPending(Presenter::TInput& To) {
  TDisplay& D = Connection();
  while (XPending(D.Dpy) > 0) {
    XEvent E;
    XNextEvent(D.Dpy, &E);
    if (!FWatch.Take(D, E) && !FMessages.Take(E))
      DispatchEvent(D, E, To);
  }
  // Errors come in with the events; the failed call is named even when nothing waited for it.
  RaiseRecorded(D);
}

void TX11Presenter::Wait(std::optional<std::chrono::steady_clock::time_point> Deadline,
                         const std::vector<int>& Readable) {
  TDisplay& D = Connection();
  // What the server needs for a window kept back goes now, while the program waits anyway (at
  // start-up, for the timer that starts the fade-in): it is ready by the time the window shows.
  while (!FDeferred.empty())
    FDeferred.back()->Make();
  // To the nanosecond: a timer a millisecond away would wait up to a millisecond more in poll().
  timespec Left{};
  if (Deadline) {
    const long long Ns = std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::nanoseconds>(*Deadline - std::chrono::steady_clock::now())
               .count());
    Left.tv_sec = static_cast<time_t>(Ns / 1000000000);
    Left.tv_nsec = static_cast<long>(Ns % 1000000000);
  }
  // Flushing can read events into Xlib's queue, where poll() can't see them: flush first, then look.
  XFlush(D.Dpy);
  if (XQLength(D.Dpy) > 0 || (Deadline && Left.tv_sec == 0 && Left.tv_nsec == 0))
    return;
  std::vector<pollfd> P{{ConnectionNumber(D.Dpy), POLLIN, 0}};
  for (int Fd : Readable)
    P.push_back({Fd, POLLIN, 0});
  if (ppoll(P.data(), P.size(), Deadline ? &Left : nullptr, nullptr) < 0 && errno != EINTR)
    throw EOSError(Format("ppoll failed: %s", std::strerror(errno)));
}

} // namespace X11

std::unique_ptr<Presenter::TPresenter> Presenter::CreateX11() {
  return std::make_unique<X11::TX11Presenter>();
}
