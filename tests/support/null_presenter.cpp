#include "null_presenter.h"

#include <thread>

#include "sysutils.h"

namespace X11Testing {

uint32_t* TNullWindow::FrameBuffer(int W, int H) {
  if (W != Width || H != Height) {
    Width = W;
    Height = H;
    Frame.assign(static_cast<size_t>(W) * static_cast<size_t>(H), 0);
  }
  return Frame.data();
}

void TNullPresenter::Wait(std::optional<std::chrono::steady_clock::time_point> Deadline) {
  if (!Deadline)
    throw EOSError("RunMessageLoop failed: headless, with no timer and no quit request to wait for");
  std::this_thread::sleep_until(*Deadline);
}

} // namespace X11Testing
