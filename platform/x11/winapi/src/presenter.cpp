// Which presenter the subset runs on.
#include "presenter.h"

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

TPresenter& Current() {
  auto& P = Active();
  if (!P)
    P = CreateDefault();
  return *P;
}

void Use(std::unique_ptr<TPresenter> P) {
  WinApi::DestroyAllWindows();
  WinApi::RemoveAllTimers();
  Active() = std::move(P);
}

} // namespace Presenter

namespace Platform {

void PrepareDisplay() {
  Presenter::Current().Prepare();
}

} // namespace Platform
