#include "deferred_window.h"

#include "x11_presenter.h"

namespace X11 {

TDeferredWindow::TDeferredWindow(TX11Presenter& Presenter, HWND Owner, const Presenter::TWindowSetup& Setup,
                                 bool AllowShm)
    : FPresenter(Presenter), FOwner(Owner), FSetup(Setup), FAllowShm(AllowShm) {}

TXWindow& TDeferredWindow::Made() const {
  if (!FWindow) {
    auto W = std::make_unique<TXWindow>(FPresenter.Connection(), FOwner, FSetup, FAllowShm);
    if (FLayered)
      W->SetLayered(true);
    FWindow = std::move(W);
  }
  return *FWindow;
}

void TDeferredWindow::Destroy() {
  // A window never made has nothing on the server to take off or to fail.
  if (FWindow)
    FWindow->Destroy();
}

void TDeferredWindow::SetBounds(int Left, int Top, int Width, int Height) {
  if (FWindow) {
    FWindow->SetBounds(Left, Top, Width, Height);
    return;
  }
  FSetup.Left = Left;
  FSetup.Top = Top;
  FSetup.Width = Width;
  FSetup.Height = Height;
}

void TDeferredWindow::SetCaption(const std::string& Caption) {
  if (FWindow)
    FWindow->SetCaption(Caption);
  else
    FSetup.Caption = Caption;
}

void TDeferredWindow::SetTakesFocus(bool TakesFocus) {
  if (FWindow)
    FWindow->SetTakesFocus(TakesFocus);
  else
    FSetup.NoActivate = !TakesFocus;
}

void TDeferredWindow::SetLayered(bool Layered) {
  if (FWindow)
    FWindow->SetLayered(Layered);
  else
    FLayered = Layered;
}

} // namespace X11
