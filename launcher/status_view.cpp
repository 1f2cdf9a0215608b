#include "status_view.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <windows.h>

#include "Unit1.h"
#include "alarm.h"
#include "backend.h"
#include "statustext.h"

namespace Launcher {

namespace {

// At most one push each frame; later changes in the same frame wait for the next.
constexpr DWORD FrameMs = 16;

// The bounding box of the picture's visible pixels (the whole picture when none is).
StatusText::TArea VisiblePart(const std::vector<uint8_t>& Px, int W, int H) {
  int X0 = W, Y0 = H, X1 = -1, Y1 = -1;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      if (Px[(static_cast<size_t>(Y) * static_cast<size_t>(W) + static_cast<size_t>(X)) * 4 + 3]) {
        X0 = std::min(X0, X), X1 = std::max(X1, X);
        Y0 = std::min(Y0, Y), Y1 = std::max(Y1, Y);
      }
  if (X1 < 0)
    return {0, 0, W, H};
  return {X0, Y0, X1 - X0 + 1, Y1 - Y0 + 1};
}

} // namespace

struct TStatusView::TState {
  const TLaunchOptions& Options;
  TForm1* Form = nullptr;
  TWndMethod FormProc;
  std::string Text;
  int Progress = -1;
  bool Dirty = false;
  bool Waiting = false; // a push is due at the end of this frame
  bool Fading = false;  // between the show and the end of the fade-in
  bool Gone = false;    // hidden for good: nothing is drawn any more
  bool Drawn = false;   // the buffer holds something besides the picture
  DWORD LastPush = 0;
  bool Pushed = false;
  std::vector<uint8_t> Picture; // the buffer as the component made it
  StatusText::TArea TextArea, BarArea;
  std::unique_ptr<StatusText::TTextPainter> Painter;
  bool PainterFailed = false;

  explicit TState(const TLaunchOptions& O) : Options(O) {}

  TseBitmap* Buffer() const {
    return Form && Form->seLayeredSplashForm1 ? Form->seLayeredSplashForm1->GetBuffer() : nullptr;
  }

  // The component's picture kept aside, and the areas placed on it, at the first drawing.
  bool Prepare() {
    TseBitmap* B = Buffer();
    if (!B || B->Width() == 0)
      return false;
    if (!Picture.empty())
      return true;
    const int W = B->Width(), H = B->Height();
    Picture.resize(static_cast<size_t>(W) * static_cast<size_t>(H) * 4);
    for (int Y = 0; Y < H; ++Y)
      std::memcpy(&Picture[static_cast<size_t>(Y) * static_cast<size_t>(W) * 4], B->GetScanLine(Y),
                  static_cast<size_t>(W) * 4);
    // Defaults: a thin bar near the bottom of the visible part; the text under the visible part when
    // the picture leaves a transparent margin for a line there (it shows over the desktop), else in a
    // band just above the bar.
    const StatusText::TArea V = VisiblePart(Picture, W, H);
    const int BarH = std::clamp(V.H / 80, 3, 8);
    const int BarW = std::max(V.W * 2 / 3, 1);
    const int Gap = std::max(V.H / 40, 2);
    const StatusText::TArea Bar{V.X + (V.W - BarW) / 2, V.Y + V.H - BarH - Gap, BarW, BarH};
    const int Margin = H - (V.Y + V.H);
    const int TextH = std::clamp(V.H / 9, 12, 48);
    const StatusText::TArea Band = Margin >= 12 ? StatusText::TArea{V.X, V.Y + V.H, V.W, Margin}
                                                : StatusText::TArea{V.X, Bar.Y - TextH - Gap, V.W, TextH};
    TextArea = Options.TextArea.value_or(Band);
    BarArea = Options.ProgressArea.value_or(Bar);
    return true;
  }

  // The picture with the text and bar on it, into the component's buffer.
  void Compose() {
    TseBitmap* B = Buffer();
    const int W = B->Width(), H = B->Height();
    for (int Y = 0; Y < H; ++Y)
      std::memcpy(B->GetScanLine(Y), &Picture[static_cast<size_t>(Y) * static_cast<size_t>(W) * 4],
                  static_cast<size_t>(W) * 4);
    const StatusText::TTarget T{B->GetScanLine(0), W, H, static_cast<ptrdiff_t>(W) * 4}; // top-down, packed
    if (!Text.empty() && !PainterFailed) {
      if (!Painter)
        Painter = std::make_unique<StatusText::TTextPainter>(
            Options.Font.value_or(StatusText::TFont{}), Options.TextColor.value_or(StatusText::TRgb{}), 0);
      std::string Error;
      if (!Painter->Draw(T, TextArea, Text, &Error)) {
        PainterFailed = true;
        Platform::WriteText("splash: no status text: " + Error + "\n", true);
      }
    }
    if (Progress >= 0)
      StatusText::DrawProgress(T, BarArea, Progress, Options.ProgressColor.value_or(StatusText::TRgb{}));
  }

  void Push() {
    Dirty = false;
    if (!Prepare())
      return;
    Compose();
    Drawn = true;
    LastPush = GetTickCount();
    Pushed = true;
    Form->seLayeredSplashForm1->SetLayeredAlpha(255);
  }

  // Pushes now, or at the end of this frame when one was pushed in it.
  void Schedule() {
    Dirty = true;
    if (Gone || Fading || Waiting)
      return;
    const DWORD Since = GetTickCount() - LastPush;
    if (!Pushed || Since >= FrameMs) {
      Push();
      return;
    }
    Waiting = true;
    SetAlarm(FrameMs - Since, [this] {
      Waiting = false;
      if (Dirty && !Gone && !Fading)
        Push();
    });
  }

  void Message(TMessage& M) {
    if (M.Msg == WM_SHOWWINDOW && M.WParam == 0)
      Gone = true; // the fade-out shows the last frame; nothing new comes after
    else if (M.Msg == WM_SHOWWINDOW && Form->seLayeredSplashForm1 &&
             Form->seLayeredSplashForm1->OnShowAnimation())
      Fading = true;
    FormProc(M);
    // The component's only timer starts the fade-in, which has ended when the message returns.
    if (M.Msg == WM_TIMER && Fading) {
      Fading = false;
      if (Dirty)
        Schedule();
    }
  }
};

TStatusView::TStatusView(const TLaunchOptions& Options) : S(std::make_unique<TState>(Options)) {
  if (Options.Text)
    S->Text = *Options.Text;
}

// The hook goes with the form: the component puts the form's own handler back when it is freed.
TStatusView::~TStatusView() = default;

void TStatusView::Attach(TForm1& Form) {
  S->Form = &Form;
  S->FormProc = Form.WindowProc();
  Form.SetWindowProc([this](TMessage& M) { S->Message(M); });
  if (!S->Text.empty())
    S->Push(); // the first frame carries it, before any showing
}

void TStatusView::SetText(const std::string& Text) {
  if (Text == S->Text)
    return;
  S->Text = Text;
  S->Schedule();
}

void TStatusView::SetProgress(int Percent) {
  if (Percent == S->Progress)
    return;
  S->Progress = Percent;
  S->Schedule();
}

} // namespace Launcher
