// The presenter with no window system behind it.
#include "null_presenter.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "sysutils.h"

namespace Null {

uint32_t* TNullWindow::FrameBuffer(int W, int H) {
  Given.reset();
  if (W != Width || H != Height || Frame.empty()) {
    Width = W;
    Height = H;
    Frame.assign(static_cast<size_t>(W) * static_cast<size_t>(H), 0);
  }
  return Frame.data();
}

void TNullWindow::ShowMemory(std::shared_ptr<const Presenter::TPixelMemory> Memory, int W, int H) {
  Frame = {};
  Given = std::move(Memory);
  Width = W;
  Height = H;
}

void TNullWindow::EmptyFrame(int W, int H) {
  Given.reset();
  Width = W;
  Height = H;
  Frame.assign(static_cast<size_t>(W) * static_cast<size_t>(H), 0);
}

void TNullPresenter::Wait(std::optional<std::chrono::steady_clock::time_point> Deadline,
                          const std::vector<int>& Readable) {
  if (Readable.empty()) {
    if (!Deadline)
      throw EOSError("RunMessageLoop failed: headless, with no timer and no quit request to wait for");
    std::this_thread::sleep_until(*Deadline);
    return;
  }
  int Timeout = -1;
  if (Deadline) {
    auto Left =
        std::chrono::ceil<std::chrono::milliseconds>(*Deadline - std::chrono::steady_clock::now()).count();
    Timeout = static_cast<int>(std::clamp<long long>(Left, 0, 1 << 30));
  }
  std::vector<pollfd> P;
  for (int Fd : Readable)
    P.push_back({Fd, POLLIN, 0});
  if (poll(P.data(), P.size(), Timeout) < 0 && errno != EINTR)
    throw EOSError(Format("poll failed: %s", std::strerror(errno)));
}

} // namespace Null

std::unique_ptr<Presenter::TPresenter> Presenter::CreateNull(Platform::TRect Screen, bool Translucent) {
  return std::make_unique<Null::TNullPresenter>(Screen, Translucent);
}
