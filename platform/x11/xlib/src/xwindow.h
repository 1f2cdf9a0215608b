// A window of the X11 presenter: an override-redirect X window that shows frames cut to a shape.
#pragma once
#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "presenter.h"
#include "surface.h"

namespace X11 {

struct TDisplay;

// What every window on a connection can do: TWindow::ComposesOpacity and ScalesFrames.
bool ComposesOpacity(TDisplay& D);
bool ScalesFrames(TDisplay& D);

class TXWindow : public Presenter::TWindow {
public:
  // Raises EOSError naming the failed call (possibly later, at the next check).
  TXWindow(TDisplay& D, HWND Owner, const Presenter::TWindowSetup& Setup, bool AllowShm);
  ~TXWindow() override;

  void Destroy() override;
  void SetBounds(int Left, int Top, int Width, int Height) override;
  void SetCaption(const std::string& Caption) override;
  void Show(bool Visible) override;
  void SetLayered(bool Layered) override;
  uint32_t* FrameBuffer(int Width, int Height) override;
  void ShowMemory(std::shared_ptr<const Presenter::TPixelMemory> Memory, int Width, int Height) override;
  void EmptyFrame(int Width, int Height) override;
  void PresentFrame(int Left, int Top, const Presenter::TShape& Shape) override;
  bool ComposesOpacity() override;
  void SetOpacity(uint8_t Opacity) override;
  bool ScalesFrames() override;
  void SetScale(uint8_t Scale) override { FScale = Scale; }
  bool PresentShape(const Presenter::TShape& Shape) override;
  void Move(int Left, int Top) override;
  bool Translucent() const override;

  HWND Owner() const { return FOwner; }
  Window XId() const { return FXWin; }
  bool Visible() const { return FVisible; }
  bool TakesFocus() const { return FTakesFocus; }
  void SetTakesFocus(bool TakesFocus) override { FTakesFocus = TakesFocus; }

private:
  void Present(bool Moved);
  void PreloadInvisible();
  // Makes the surface for the next frame, the last one's freed first.
  void NewSurface(int Width, int Height, std::shared_ptr<const Presenter::TPixelMemory> Memory);
  void SetShape(const Presenter::TShape& Shape);

  TDisplay& FDisplay;
  HWND FOwner;
  bool FAllowShm;
  Window FXWin = 0;
  int FLeft, FTop, FWidth, FHeight;
  uint32_t FColor;
  bool FTakesFocus;
  bool FVisible = false;
  bool FLayered = false;
  // The last frame (no surface: one that shows nothing); the shape is the pixels it left visible.
  std::unique_ptr<TSurface> FSurface;
  int FFrameWidth = 0, FFrameHeight = 0;
  Presenter::TShape FShape;
  // A frame given while the window was hidden, not yet given to the server.
  bool FFramePending = false;
  // What the server was last given: a fade repeats the same shape on every step, and resending
  // hundreds of rectangles makes the server recompute the window's clip each time.
  Presenter::TShape FServerShape;
  bool FServerShapeKnown = false;
  Pixmap FServerBackground = 0;
  uint8_t FOpacity = 255; // as the window's property has it
  uint8_t FScale = 255;   // for the next present
  uint8_t FShownScale = 255;
  // Whether the server has the frame's pixels: not before a present that let some through.
  bool FUploaded = false;
  // Whether the server has them before a present let any through (the start of a fade-in).
  bool FPreloaded = false;
};

} // namespace X11
