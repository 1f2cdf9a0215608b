// A window asked for while the connection is still opening: made on the server at the first call
// that needs the server, so that what the program does before its first frame (a picture
// converted for the window) goes on while the server answers the connection.
#pragma once
#include <memory>

#include "presenter.h"
#include "xwindow.h"

namespace X11 {

class TX11Presenter;

class TDeferredWindow : public Presenter::TWindow {
public:
  TDeferredWindow(TX11Presenter& Presenter, HWND Owner, const Presenter::TWindowSetup& Setup, bool AllowShm);

  void Destroy() override;
  void SetBounds(int Left, int Top, int Width, int Height) override;
  void SetCaption(const std::string& Caption) override;
  void Show(bool Visible) override { Made().Show(Visible); }
  void SetTakesFocus(bool TakesFocus) override;
  void SetLayered(bool Layered) override;
  uint32_t* FrameBuffer(int Width, int Height) override { return Made().FrameBuffer(Width, Height); }
  void ShowMemory(std::shared_ptr<const Presenter::TPixelMemory> Memory, int Width, int Height) override {
    Made().ShowMemory(std::move(Memory), Width, Height);
  }
  void EmptyFrame(int Width, int Height) override { Made().EmptyFrame(Width, Height); }
  void PresentFrame(int Left, int Top, const Presenter::TShape& Shape) override {
    Made().PresentFrame(Left, Top, Shape);
  }
  bool ComposesOpacity() override { return Made().ComposesOpacity(); }
  void SetOpacity(uint8_t Opacity) override { Made().SetOpacity(Opacity); }
  bool ScalesFrames() override { return Made().ScalesFrames(); }
  void SetScale(uint8_t Scale) override { Made().SetScale(Scale); }
  bool PresentShape(const Presenter::TShape& Shape) override { return Made().PresentShape(Shape); }
  void Move(int Left, int Top) override { Made().Move(Left, Top); }
  bool Translucent() const override { return Made().Translucent(); }

  // The window on the server; null until a call needed it.
  const TXWindow* Server() const { return FWindow.get(); }

private:
  // The window on the server, made (waiting for the connection) at the first call; raises
  // EOSError when the display can't be opened.
  TXWindow& Made() const;

  TX11Presenter& FPresenter;
  HWND FOwner;
  Presenter::TWindowSetup FSetup; // with the changes made before the window was
  bool FAllowShm;
  bool FLayered = false;
  mutable std::unique_ptr<TXWindow> FWindow;
};

} // namespace X11
