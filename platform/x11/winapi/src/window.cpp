// The framework's windows (backend.h) on the presenter.
#include "window.h"

#include <algorithm>

#include "handles.h"
#include "sysutils.h"
#include "timers.h"

namespace WinApi {
namespace {

struct TRegistry {
  THandles<HWND__> Windows;
  uint64_t NextSerial = 1;
};
// Never destroyed, like the presenter its windows live on.
TRegistry& Registry() {
  static auto* R = new TRegistry;
  return *R;
}

HWND__& Get(HWND Wnd, const char* Call) {
  HWND__* W = Find(Wnd);
  if (!W)
    throw EOSError(Format("%s failed: invalid window handle", Call));
  return *W;
}

} // namespace

HWND__* Find(HWND Wnd) {
  return Registry().Windows.Find(Wnd);
}

bool Deliver(HWND Wnd, uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
  HWND__* W = Find(Wnd);
  if (!W || !W->Sink)
    return false;
  const uint64_t Serial = W->Serial;
  TMessage M;
  M.Msg = Msg;
  M.WParam = WParam;
  M.LParam = LParam;
  W->Sink->HandleMessage(M);
  W = Find(Wnd);
  return W && W->Serial == Serial;
}

void DestroyAllWindows() {
  auto& R = Registry();
  for (HWND H : R.Windows.All()) {
    RemoveTimers(H);
    R.Windows.Take(H);
  }
}

} // namespace WinApi

namespace Platform {
using namespace WinApi;

HWND CreateNativeWindow(const TWindowParams& Params, TWindowSink* Sink) {
  auto W = std::make_unique<HWND__>();
  W->Sink = Sink;
  W->Caption = Params.Caption;
  W->Left = Params.Left;
  W->Top = Params.Top;
  W->Width = std::max(Params.Width, 0);
  W->Height = std::max(Params.Height, 0);
  W->Color = Params.Color;
  W->Borderless = Params.Borderless;
  W->StayOnTop = Params.StayOnTop;
  W->ExStyle = (Params.StayOnTop ? WS_EX_TOPMOST : 0) | (Params.NoActivate ? WS_EX_NOACTIVATE : 0);
  Presenter::TWindowSetup Setup{W->Caption, W->Left, W->Top, W->Width, W->Height, W->Color, W->StayOnTop};
  Setup.NoActivate = Params.NoActivate;
  W->Shown = Presenter::Current().CreateWindow(W.get(), Setup);
  auto& R = Registry();
  W->Serial = R.NextSerial++;
  return R.Windows.Add(std::move(W));
}

void DestroyWindow(HWND Wnd) {
  auto Node = Registry().Windows.Take(Wnd);
  if (!Node)
    throw EOSError("DestroyWindow failed: invalid window handle");
  RemoveTimers(Wnd);
  Node->Shown->Destroy();
}

void SetBounds(HWND Wnd, int Left, int Top, int Width, int Height) {
  HWND__& W = Get(Wnd, "SetBounds");
  W.Left = Left;
  W.Top = Top;
  W.Width = std::max(Width, 0);
  W.Height = std::max(Height, 0);
  W.Shown->SetBounds(W.Left, W.Top, W.Width, W.Height);
}

void SetCaption(HWND Wnd, const std::string& Caption) {
  HWND__& W = Get(Wnd, "SetCaption");
  W.Caption = Caption;
  W.Shown->SetCaption(Caption);
}

void SetNoActivate(HWND Wnd, bool NoActivate) {
  HWND__& W = Get(Wnd, "SetNoActivate");
  W.ExStyle = NoActivate ? (W.ExStyle | WS_EX_NOACTIVATE) : (W.ExStyle & ~LONG(WS_EX_NOACTIVATE));
  W.Shown->SetTakesFocus(!NoActivate);
}

void ShowWindow(HWND Wnd, bool Visible) {
  if (Get(Wnd, "ShowWindow").Visible == Visible)
    return;
  if (!Deliver(Wnd, WM_SHOWWINDOW, Visible ? 1 : 0, 0))
    return;
  HWND__& W = *Find(Wnd);
  W.Shown->Show(Visible);
  W.Visible = Visible;
}

// Windows' default handling that matters here: closing destroys the window.
intptr_t DefaultHandler(HWND Wnd, TMessage& Message) {
  if (Message.Msg == WM_CLOSE && Find(Wnd))
    DestroyWindow(Wnd);
  return 0;
}

TRect PrimaryMonitorRect() {
  return Presenter::Current().PrimaryMonitor();
}

} // namespace Platform
