// A window asked for while the connection is still opening: made on the server only when it is to
// show something, or when the program next waits (for the timer that starts a fade-in, say), so
// that what the program does before its first frame (a picture converted for the window, the
// window shown) goes on while the server answers the connection, and the window's making and
// upload fall in that wait instead of before it.
#pragma once
#include <memory>

#include "presenter.h"
#include "xwindow.h"

namespace X11 {

class TX11Presenter;

class TDeferredWindow : public Presenter::TWindow {
public:
  TDeferredWindow(TX11Presenter& Presenter, HWND Owner, const Presenter::TWindowSetup& Setup, bool AllowShm);
  ~TDeferredWindow() override;

  void Destroy() override;
  void SetBounds(int Left, int Top, int Width, int Height) override;
  void SetCaption(const std::string& Caption) override;
  void Show(bool Visible) override;
  void SetTakesFocus(bool TakesFocus) override;
  void SetLayered(bool Layered) override;
  uint32_t* FrameBuffer(int Width, int Height) override { return Made().FrameBuffer(Width, Height); }
  void ShowMemory(std::shared_ptr<const Presenter::TPixelMemory> Memory, int Width, int Height) override;
  void EmptyFrame(int Width, int Height) override;
  void PresentFrame(int Left, int Top, const Presenter::TShape& Shape) override;
  bool ComposesOpacity() override;
  void SetOpacity(uint8_t Opacity) override;
  bool ScalesFrames() override;
  void SetScale(uint8_t Scale) override;
  bool PresentShape(const Presenter::TShape& Shape) override;
  void Move(int Left, int Top) override;
  bool Translucent() const override;

  // Makes the window on the server with what it was given so far, if not yet made.
  void Make() { Made(); }
  // The window on the server; null until it was made.
  const TXWindow* Server() const { return FWindow.get(); }

private:
  // The window on the server, made (waiting for the connection) at the first call that needs it,
  // and given the frame kept meanwhile; raises EOSError when the display can't be opened.
  TXWindow& Made();
  // Made now if what it keeps would show something.
  void MakeIfShowing();

  TX11Presenter& FPresenter;
  HWND FOwner;
  Presenter::TWindowSetup FSetup; // with the changes made before the window was
  bool FAllowShm;
  bool FLayered = false;
  bool FVisible = false;
  // The frame given before the window was made: memory to show, or nothing.
  enum class TFrame { NoFrame, Memory, Empty } FFrame = TFrame::NoFrame;
  std::shared_ptr<const Presenter::TPixelMemory> FMemory;
  int FFrameWidth = 0, FFrameHeight = 0;
  uint8_t FOpacity = 255, FScale = 255;
  // How the frame was last presented (cut to FShape): at a place of its own, or where the window is.
  enum class TPresent { NotPresented, Frame, Shape } FPresent = TPresent::NotPresented;
  int FFrameLeft = 0, FFrameTop = 0;
  bool FMovedSince = false; // the window's bounds changed after the frame was presented at its place
  Presenter::TShape FShape;
  std::unique_ptr<TXWindow> FWindow;
};

} // namespace X11
