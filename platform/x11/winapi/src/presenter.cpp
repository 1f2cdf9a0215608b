// Which presenter the subset runs on.
#include "presenter.h"

#include <unistd.h>

#include <cstdio>

#include "backend.h"

#include "timers.h"
#include "window.h"

namespace Presenter {
namespace {
// Never destroyed: the system takes the connection down with the process.
std::unique_ptr<TPresenter>& Active() {
  static auto* P = new std::unique_ptr<TPresenter>;
  return *P;
}
} // namespace

std::unique_ptr<TPresenter> Create(const TChoice& Choice) {
  if (Choice.Kind == TChoice::Null)
    return CreateNull(Choice.Screen, Choice.Translucent);
  return CreateX11();
}

TPresenter& Current() {
  auto& P = Active();
  if (!P)
    P = CreateX11();
  return *P;
}

void Choose(const TChoice& Choice) {
  WinApi::DestroyAllWindows();
  WinApi::RemoveAllTimers();
  Active() = Create(Choice);
}

} // namespace Presenter

namespace Platform {

void PrepareDisplay() {
  Presenter::Current().Prepare();
}

int BeforeExit(int Code) {
  if (Presenter::Active() && Presenter::Active()->StillOpening()) {
    std::fflush(nullptr);
    _exit(Code);
  }
  return Code;
}

void WatchMappedWindows(std::function<bool(int Pid)> IsWanted, std::function<void()> Found) {
  Presenter::Current().WatchMappedWindows(std::move(IsWanted), std::move(Found));
}

void WatchXMessages(const std::string& Type, const std::string& BeginType,
                    std::function<void(const TXMessagePiece&)> Piece) {
  Presenter::Current().WatchXMessages(Type, BeginType, std::move(Piece));
}

void UnwatchXMessages() {
  Presenter::Current().UnwatchXMessages();
}

bool SendXMessage(const std::string& Type, const std::string& BeginType,
                  const std::vector<TXMessagePiece>& Pieces) {
  return Presenter::Current().SendXMessage(Type, BeginType, Pieces);
}

} // namespace Platform
