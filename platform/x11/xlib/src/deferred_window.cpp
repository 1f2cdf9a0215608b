#include "deferred_window.h"

#include "x11_presenter.h"

namespace X11 {

TDeferredWindow::TDeferredWindow(TX11Presenter& Presenter, HWND Owner, const Presenter::TWindowSetup& Setup,
                                 bool AllowShm)
    : FPresenter(Presenter), FOwner(Owner), FSetup(Setup), FAllowShm(AllowShm) {
  FPresenter.Defer(this);
}

TDeferredWindow::~TDeferredWindow() {
  FPresenter.Undefer(this);
}

TXWindow& TDeferredWindow::Made() {
  if (FWindow)
    return *FWindow;
  auto W = std::make_unique<TXWindow>(FPresenter.Connection(), FOwner, FSetup, FAllowShm);
  if (FLayered)
    W->SetLayered(true);
  // The calls kept, in the order that leaves the window as they would have.
  if (FFrame == TFrame::Memory)
    W->ShowMemory(FMemory, FFrameWidth, FFrameHeight);
  else if (FFrame == TFrame::Empty)
    W->EmptyFrame(FFrameWidth, FFrameHeight);
  W->SetScale(FScale);
  W->SetOpacity(FOpacity);
  if (FPresent == TPresent::Frame) {
    W->PresentFrame(FFrameLeft, FFrameTop, FShape);
    if (FMovedSince)
      W->SetBounds(FSetup.Left, FSetup.Top, FSetup.Width, FSetup.Height);
  } else if (FPresent == TPresent::Shape) {
    W->PresentShape(FShape);
  }
  FMemory.reset();
  FShape.clear();
  FPresenter.Undefer(this);
  FWindow = std::move(W);
  if (FVisible)
    FWindow->Show(true);
  return *FWindow;
}

void TDeferredWindow::MakeIfShowing() {
  if (FVisible && FPresent != TPresent::NotPresented && FFrame == TFrame::Memory && !FShape.empty())
    Made();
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
  FMovedSince = FPresent == TPresent::Frame;
}

void TDeferredWindow::SetCaption(const std::string& Caption) {
  if (FWindow)
    FWindow->SetCaption(Caption);
  else
    FSetup.Caption = Caption;
}

void TDeferredWindow::Show(bool Visible) {
  if (FWindow) {
    FWindow->Show(Visible);
    return;
  }
  FVisible = Visible;
  // Only a layered window keeps showing nothing until its first visible frame.
  if (Visible && !FLayered)
    Made();
  MakeIfShowing();
}

void TDeferredWindow::SetTakesFocus(bool TakesFocus) {
  if (FWindow)
    FWindow->SetTakesFocus(TakesFocus);
  else
    FSetup.NoActivate = !TakesFocus;
}

void TDeferredWindow::SetLayered(bool Layered) {
  if (FWindow) {
    FWindow->SetLayered(Layered);
    return;
  }
  // As on a window made: the frames so far are forgotten.
  FLayered = Layered;
  FFrame = TFrame::NoFrame;
  FMemory.reset();
  FOpacity = FScale = 255;
  FPresent = TPresent::NotPresented;
  FMovedSince = false;
  FShape.clear();
  if (FVisible && !Layered)
    Made();
}

void TDeferredWindow::ShowMemory(std::shared_ptr<const Presenter::TPixelMemory> Memory, int Width,
                                 int Height) {
  if (FWindow) {
    FWindow->ShowMemory(std::move(Memory), Width, Height);
    return;
  }
  FFrame = TFrame::Memory;
  FMemory = std::move(Memory);
  FFrameWidth = Width;
  FFrameHeight = Height;
}

void TDeferredWindow::EmptyFrame(int Width, int Height) {
  if (FWindow) {
    FWindow->EmptyFrame(Width, Height);
    return;
  }
  FFrame = TFrame::Empty;
  FMemory.reset();
  FFrameWidth = Width;
  FFrameHeight = Height;
}

void TDeferredWindow::PresentFrame(int Left, int Top, const Presenter::TShape& Shape) {
  if (FWindow || FFrame == TFrame::NoFrame) {
    Made().PresentFrame(Left, Top, Shape);
    return;
  }
  // A window takes the place and size of the frame it presents.
  FSetup.Left = FFrameLeft = Left;
  FSetup.Top = FFrameTop = Top;
  FSetup.Width = FFrameWidth;
  FSetup.Height = FFrameHeight;
  FPresent = TPresent::Frame;
  FMovedSince = false;
  FShape = Shape;
  MakeIfShowing();
}

bool TDeferredWindow::ComposesOpacity() {
  if (const TServerFacts* F = FPresenter.EarlyFacts())
    return F->Argb && F->Composited;
  return X11::ComposesOpacity(FPresenter.Connection());
}

void TDeferredWindow::SetOpacity(uint8_t Opacity) {
  if (FWindow)
    FWindow->SetOpacity(Opacity);
  else
    FOpacity = Opacity;
}

bool TDeferredWindow::ScalesFrames() {
  if (const TServerFacts* F = FPresenter.EarlyFacts())
    return F->Argb && F->Scales;
  return X11::ScalesFrames(FPresenter.Connection());
}

void TDeferredWindow::SetScale(uint8_t Scale) {
  if (FWindow)
    FWindow->SetScale(Scale);
  else
    FScale = Scale;
}

bool TDeferredWindow::PresentShape(const Presenter::TShape& Shape) {
  if (FWindow)
    return FWindow->PresentShape(Shape);
  // As a window made: the frame to show again is the memory given, none after an empty frame.
  if (FFrame != TFrame::Memory)
    return false;
  if (FPresent == TPresent::NotPresented)
    FPresent = TPresent::Shape;
  FShape = Shape;
  MakeIfShowing();
  return true;
}

void TDeferredWindow::Move(int Left, int Top) {
  if (FWindow) {
    FWindow->Move(Left, Top);
    return;
  }
  FSetup.Left = Left;
  FSetup.Top = Top;
  FMovedSince = FPresent == TPresent::Frame;
}

bool TDeferredWindow::Translucent() const {
  if (const TServerFacts* F = FPresenter.EarlyFacts())
    return F->Argb;
  return FPresenter.Connection().Argb;
}

} // namespace X11
