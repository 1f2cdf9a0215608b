// A presenter with no window system behind it (GLFW's null platform): windows keep what they are
// given, frames included, and waiting is sleeping until the deadline or a watched descriptor.
#pragma once
#include <memory>
#include <vector>

#include "presenter.h"

namespace Null {

class TNullWindow : public Presenter::TWindow {
public:
  void Destroy() override {}
  void SetBounds(int, int, int, int) override {}
  void SetCaption(const std::string&) override {}
  void SetTakesFocus(bool) override {}
  void Show(bool) override {}
  void SetLayered(bool) override {
    Frame.clear();
    Given.reset();
    Width = Height = 0;
  }
  uint32_t* FrameBuffer(int W, int H) override;
  void ShowMemory(std::shared_ptr<const Presenter::TPixelMemory> Memory, int W, int H) override;
  void EmptyFrame(int W, int H) override;
  void PresentFrame(int, int, const Presenter::TShape& S) override {
    ++FramesPresented;
    Shape = S;
  }
  bool ComposesOpacity() override { return Compositor && *Compositor; }
  void SetOpacity(uint8_t O) override { Opacity = O; }
  bool ScalesFrames() override { return ServerScales && *ServerScales; }
  void SetScale(uint8_t S) override { Scale = S; }
  bool PresentShape(const Presenter::TShape& S) override {
    Shape = S;
    return true;
  }
  void Move(int, int) override {}
  bool Translucent() const override { return ShowsTranslucency; }

  bool ShowsTranslucency = true;
  // Whether a compositor that applies SetOpacity's opacity runs (the presenter's flag): what
  // the screen then shows is Frame at Opacity.
  const bool* Compositor = nullptr;
  uint8_t Opacity = 255;
  // Whether the screen scales frames itself (the presenter's flag): what it shows is then Frame
  // at Scale.
  const bool* ServerScales = nullptr;
  uint8_t Scale = 255;
  int FramesPresented = 0;
  Presenter::TShape Shape;
  int Width = 0, Height = 0;
  // The frame's pixels: a buffer of the window's own, or the memory it was given to show.
  std::vector<uint32_t> Frame;
  std::shared_ptr<const Presenter::TPixelMemory> Given;
  const uint32_t* Pixels() const { return Given ? Given->Pixels : Frame.data(); }
};

class TNullPresenter : public Presenter::TPresenter {
public:
  // Translucent false: a screen like one without an alpha channel, whose windows show frames whole.
  TNullPresenter(Platform::TRect Screen, bool Translucent) : FScreen(Screen), FTranslucent(Translucent) {}
  std::unique_ptr<Presenter::TWindow> CreateWindow(HWND, const Presenter::TWindowSetup&) override {
    auto W = std::make_unique<TNullWindow>();
    W->ShowsTranslucency = FTranslucent;
    W->Compositor = &CompositorRunning;
    W->ServerScales = &ScalesFrames;
    return W;
  }
  Platform::TRect PrimaryMonitor() override { return FScreen; }
  bool CompositorRunning = false;
  bool ScalesFrames = false;
  std::vector<Platform::TRect> MonitorWorkAreas() override { return {FScreen}; }
  int MonitorAtCursor() override { return 0; }
  // No other program's window ever shows here.
  void WatchMappedWindows(std::function<bool(int)>, std::function<void()>) override {}
  // Nor any message, and nothing is sent anywhere.
  void WatchXMessages(const std::string&, const std::string&,
                      std::function<void(const Platform::TXMessagePiece&)>) override {}
  void UnwatchXMessages() override {}
  bool SendXMessage(const std::string&, const std::string&,
                    const std::vector<Platform::TXMessagePiece>&) override {
    return false;
  }
  void DispatchPending(Presenter::TInput&) override {}
  // Raises EOSError with neither a deadline nor a descriptor: nothing would ever come.
  void Wait(std::optional<std::chrono::steady_clock::time_point> Deadline,
            const std::vector<int>& Readable) override;

private:
  Platform::TRect FScreen;
  bool FTranslucent;
};

} // namespace Null
