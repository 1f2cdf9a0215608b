// A borderless 412x182 window titled "Form1", centred on the primary monitor, that ends the program
// (exit code 0) on Escape, Enter or a left click. Uses backend.h only, to prove the backends and the
// end-to-end harness before the real program exists.
#include <cstdio>

#include "backend.h"
#include "sysutils.h"

namespace {

constexpr uint32_t KeyEscape = 27, KeyReturn = 13;

class TDemo : public Platform::TWindowSink {
public:
  HWND Wnd = nullptr;
  void HandleMessage(TMessage& M) override {
    switch (M.Msg) {
    case Msgs::KeyDown:
    case Msgs::SysKeyDown:
      if (M.WParam == KeyEscape || M.WParam == KeyReturn)
        Platform::PostQuit(0);
      return;
    case Msgs::LButtonUp:
      Platform::PostQuit(0);
      return;
    default:
      M.Result = Platform::DefaultHandler(Wnd, M);
    }
  }
};

} // namespace

int main() {
  try {
    TDemo Demo;
    Platform::TRect Screen = Platform::PrimaryMonitorRect();
    Platform::TWindowParams P;
    P.Caption = "Form1";
    P.Width = 412;
    P.Height = 182;
    P.Left = Screen.Left + (Screen.Width() - P.Width) / 2;
    P.Top = Screen.Top + (Screen.Height() - P.Height) / 2;
    P.Borderless = true;
    P.StayOnTop = true;
    Demo.Wnd = Platform::CreateNativeWindow(P, &Demo);
    Platform::ShowWindow(Demo.Wnd, true);
    int Code = Platform::RunMessageLoop();
    Platform::ShowWindow(Demo.Wnd, false);
    Platform::DestroyWindow(Demo.Wnd);
    return Code;
  } catch (const Exception& E) {
    Platform::ReportFatalError("demo", E.Message());
    return 1;
  }
}
