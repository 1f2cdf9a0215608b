// Windows on user32: one window class whose procedure hands every message to the window's sink.
#include <windows.h>

#include <memory>
#include <unordered_map>

#include "backend.h"
#include "errors.h"
#include "sysutils.h"

namespace Win32 {
namespace {

constexpr wchar_t ClassName[] = L"SplashWindow";

struct TBrush {
  HBRUSH Handle;
  explicit TBrush(COLORREF Color) : Handle(CreateSolidBrush(Color)) {
    if (!Handle)
      RaiseLastOSError("CreateSolidBrush");
  }
  ~TBrush() { DeleteObject(Handle); }
  TBrush(const TBrush&) = delete;
  TBrush& operator=(const TBrush&) = delete;
};

struct TWindowData {
  TWindowData(Platform::TWindowSink* S, COLORREF Color) : Sink(S), Background(Color) {}
  Platform::TWindowSink* Sink;
  TBrush Background;
};

// Owned here; GWLP_USERDATA only points at it.
std::unordered_map<HWND, std::unique_ptr<TWindowData>>& Windows() {
  static std::unordered_map<HWND, std::unique_ptr<TWindowData>> W;
  return W;
}

TWindowData* DataOf(HWND Wnd) {
  return reinterpret_cast<TWindowData*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
}

// Messages sent while CreateWindowExW runs get the system's handling, not the sink's: the form
// does not know its handle yet and could not pass them on, and WM_NCCREATE left unanswered (0)
// makes CreateWindowExW fail without an error code.
LRESULT CALLBACK WindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TWindowData* Data = DataOf(Wnd);
  if (!Data)
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
  TMessage M;
  M.Msg = Msg;
  M.WParam = WParam;
  M.LParam = LParam;
  // A click is a press and a release both on the window: holding the mouse from the press makes
  // the release come here wherever it happens, so a press never stays pending.
  if (Msg == WM_LBUTTONDOWN)
    SetCapture(Wnd);
  try {
    Data->Sink->HandleMessage(M);
  } catch (...) {
    KeepException();
    M.Result = 0;
  }
  // Released only once the sink has seen the button-up: the loss of capture cancels a press.
  if (Msg == WM_LBUTTONUP && GetCapture() == Wnd)
    ReleaseCapture();
  return M.Result;
}

void RegisterClassOnce() {
  static bool Done = false;
  if (Done)
    return;
  WNDCLASSEXW C{};
  C.cbSize = sizeof C;
  C.lpfnWndProc = WindowProc;
  C.hInstance = GetModuleHandleW(nullptr);
  C.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  C.lpszClassName = ClassName;
  if (!RegisterClassExW(&C))
    RaiseLastOSError("RegisterClassExW");
  Done = true;
}

} // namespace
} // namespace Win32

namespace Platform {
using namespace Win32;

HWND CreateNativeWindow(const TWindowParams& Params, TWindowSink* Sink) {
  RegisterClassOnce();
  auto Data = std::make_unique<TWindowData>(Sink, Params.Color);
  DWORD Style = Params.Borderless ? WS_POPUP : WS_OVERLAPPEDWINDOW;
  DWORD ExStyle = Params.StayOnTop ? WS_EX_TOPMOST : 0;
  if (Params.NoActivate)
    ExStyle |= WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
  HWND Wnd =
      CreateWindowExW(ExStyle, ClassName, Widen(Params.Caption).c_str(), Style, Params.Left, Params.Top,
                      Params.Width, Params.Height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!Wnd)
    RaiseLastOSError("CreateWindowExW");
  SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Data.get()));
  Windows().emplace(Wnd, std::move(Data));
  return Wnd;
}

void DestroyWindow(HWND Wnd) {
  auto Node = Windows().extract(Wnd);
  if (Node.empty())
    RaiseOSError("DestroyWindow", ERROR_INVALID_WINDOW_HANDLE);
  // The sink hears nothing of the destruction.
  SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
  if (!::DestroyWindow(Wnd))
    RaiseLastOSError("DestroyWindow");
}

void SetBounds(HWND Wnd, int Left, int Top, int Width, int Height) {
  if (!SetWindowPos(Wnd, nullptr, Left, Top, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE))
    RaiseLastOSError("SetWindowPos");
  RethrowKept();
}

void SetCaption(HWND Wnd, const std::string& Caption) {
  if (!SetWindowTextW(Wnd, Widen(Caption).c_str()))
    RaiseLastOSError("SetWindowTextW");
  RethrowKept();
}

void SetNoActivate(HWND Wnd, bool NoActivate) {
  constexpr LONG_PTR Styles = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
  LONG_PTR Ex = GetWindowLongPtrW(Wnd, GWL_EXSTYLE);
  SetLastError(0);
  if (!SetWindowLongPtrW(Wnd, GWL_EXSTYLE, NoActivate ? Ex | Styles : Ex & ~Styles) && GetLastError())
    RaiseLastOSError("SetWindowLongPtrW");
  RethrowKept();
}

// The system sends WM_SHOWWINDOW itself before the change.
void ShowWindow(HWND Wnd, bool Visible) {
  if (!IsWindow(Wnd))
    RaiseOSError("ShowWindow", ERROR_INVALID_WINDOW_HANDLE);
  bool Activate = (GetWindowLongPtrW(Wnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE) == 0;
  ::ShowWindow(Wnd, !Visible ? SW_HIDE : Activate ? SW_SHOW : SW_SHOWNOACTIVATE);
  if (Visible && Activate)
    SetForegroundWindow(Wnd);
  RethrowKept();
}

intptr_t DefaultHandler(HWND Wnd, TMessage& Message) {
  if (Message.Msg == WM_ERASEBKGND) {
    auto It = Windows().find(Wnd);
    if (It != Windows().end()) {
      RECT R;
      GetClientRect(Wnd, &R);
      FillRect(reinterpret_cast<HDC>(Message.WParam), &R, It->second->Background.Handle);
      return 1;
    }
  }
  return DefWindowProcW(Wnd, Message.Msg, Message.WParam, Message.LParam);
}

} // namespace Platform
