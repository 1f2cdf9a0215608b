// The X11 presenter: one X connection, opened on first use or ahead of it, and the windows on it.
#pragma once
#include <X11/Xlib.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "display.h"
#include "presenter.h"
#include "server_facts.h"
#include "x11_root_messages.h"
#include "x11_window_watch.h"

namespace X11 {

class TDeferredWindow;

class TX11Presenter : public Presenter::TPresenter {
public:
  TX11Presenter();
  ~TX11Presenter() override;

  // Opens the connection on a thread of its own, while the program reads its pictures.
  void Prepare() override;
  bool StillOpening() const override;

  std::unique_ptr<Presenter::TWindow> CreateWindow(HWND Owner, const Presenter::TWindowSetup& Setup) override;
  Platform::TRect PrimaryMonitor() override;
  std::vector<Platform::TRect> MonitorWorkAreas() override;
  int MonitorAtCursor() override;
  void WatchMappedWindows(std::function<bool(int Pid)> IsWanted, std::function<void()> Found) override;
  void WatchXMessages(const std::string& Type, const std::string& BeginType,
                      std::function<void(const Platform::TXMessagePiece&)> Piece) override;
  void UnwatchXMessages() override;
  bool SendXMessage(const std::string& Type, const std::string& BeginType,
                    const std::vector<Platform::TXMessagePiece>& Pieces) override;
  void DispatchPending(Presenter::TInput& To) override;
  void Wait(std::optional<std::chrono::steady_clock::time_point> Deadline,
            const std::vector<int>& Readable) override;

  // The connection, opened if needed. Raises EOSError when the display can't be opened.
  TDisplay& Connection();
  // Whether frames may go through MIT-SHM when the server has it (default true); for windows
  // made from now on.
  void AllowShm(bool Allowed) { FAllowShm = Allowed; }
  // The windows not yet made on the server, which the next wait makes.
  void Defer(TDeferredWindow* W) { FDeferred.push_back(W); }
  void Undefer(TDeferredWindow* W) { std::erase(FDeferred, W); }
  // While the connection opens: what a window's first frames need to know, learnt on a connection
  // of its own (waiting for that, never for the connection). Null once the connection is open, or
  // when the facts could not be had before it.
  const TServerFacts* EarlyFacts();

private:
  std::unique_ptr<TDisplay> FDisplay;
  // The connection Prepare() opens on FOpening, unless Connection() claims the work first.
  struct TOpening {
    std::atomic<bool> Claimed{false};
    std::unique_ptr<TDisplay> Display;
    std::exception_ptr Failure;
    std::atomic<bool> Finished{false};
  };
  std::shared_ptr<TOpening> FOpen;
  // The facts Prepare() learns on a thread of its own, unless EarlyFacts() finds it not yet run
  // (then Learnt without them); and when the connection's thread has ended.
  struct TLearning {
    std::atomic<bool> Claimed{false};
    std::mutex Lock;
    std::condition_variable Changed;
    bool Learnt = false, Ok = false; // the thread has ended, with the facts
    bool Opened = false;             // the connection's thread has ended
    TServerFacts Facts;
    void Finish(bool TLearning::*Flag) {
      {
        std::lock_guard<std::mutex> L(Lock);
        this->*Flag = true;
      }
      Changed.notify_all();
    }
  };
  std::shared_ptr<TLearning> FLearning;
  std::thread FOpening;
  bool FAllowShm = true;
  std::vector<TDeferredWindow*> FDeferred;
  TWindowWatch FWatch;
  TRootMessages FMessages;
};

} // namespace X11
