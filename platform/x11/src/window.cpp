// Window creation and management on Xlib.
#include "window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <bit>

#include "display.h"
#include "handles.h"
#include "sysutils.h"
#include "timers.h"

namespace X11 {
namespace {

struct TRegistry {
  THandles<HWND__> Windows;
  uint64_t NextSerial = 1;
};
TRegistry& Registry() {
  static TRegistry R;
  return R;
}

HWND__& Get(HWND Wnd, const char* Call) {
  HWND__* W = Find(Wnd);
  if (!W)
    throw EOSError(Format("%s failed: invalid window handle", Call));
  return *W;
}

unsigned Extent(int V) {
  return static_cast<unsigned>(std::max(V, 1));
}

void SetNames(TDisplay& D, Window W, const std::string& Caption) {
  XChangeProperty(D.Dpy, W, D.NetWmName, D.Utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Caption.data()), static_cast<int>(Caption.size()));
  // Plain ASCII is what XStdICCTextStyle would store as STRING anyway; going through it would
  // load Xlib's locale database (about 3 million instructions and 100 KB of files) at start-up.
  if (std::all_of(Caption.begin(), Caption.end(), [](char C) { return C >= 0x20 && C < 0x7F; })) {
    XChangeProperty(D.Dpy, W, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Caption.data()), static_cast<int>(Caption.size()));
    return;
  }
  char* List[] = {const_cast<char*>(Caption.c_str())};
  XTextProperty Text{};
  if (Xutf8TextListToTextProperty(D.Dpy, List, 1, XStdICCTextStyle, &Text) >= Success) {
    XSetWMName(D.Dpy, W, &Text);
    XFree(Text.value);
  }
}

void SetProperties(TDisplay& D, const HWND__& W) {
  SetNames(D, W.XWin, W.Caption);
  XChangeProperty(D.Dpy, W.XWin, D.NetWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&D.NetWmWindowTypeSplash), 1);
  if (W.StayOnTop)
    XChangeProperty(D.Dpy, W.XWin, D.NetWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&D.NetWmStateAbove), 1);
  long Pid = getpid();
  XChangeProperty(D.Dpy, W.XWin, D.NetWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&Pid), 1);
  XClassHint Class{const_cast<char*>("splash"), const_cast<char*>("Splash")};
  XSetClassHint(D.Dpy, W.XWin, &Class);
}

} // namespace

HWND__* Find(HWND Wnd) {
  return Registry().Windows.Find(Wnd);
}

HWND__* FindX(Window XWin) {
  if (!XWin)
    return nullptr;
  return Registry().Windows.FindIf([XWin](const HWND__& W) { return W.XWin == XWin; });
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
    auto Node = R.Windows.Take(H);
    RemoveTimers(H);
    if (TDisplay* D = ConnectionIfOpen(); D && Node->XWin) {
      Node->Surface.reset();
      XDestroyWindow(D->Dpy, Node->XWin);
    }
  }
  if (TDisplay* D = ConnectionIfOpen())
    Sync(*D);
}

unsigned long OpaquePixel(uint32_t Color) {
  TDisplay* D = ConnectionIfOpen();
  if (!D)
    return 0;
  auto Channel = [](uint32_t V, unsigned long Mask) -> unsigned long {
    if (!Mask)
      return 0;
    int Shift = std::countr_zero(Mask);
    unsigned long Max = Mask >> Shift;
    return ((V * Max + 127) / 255) << Shift;
  };
  unsigned long Pixel = Channel(Color & 0xFF, D->Vis->red_mask) |
                        Channel((Color >> 8) & 0xFF, D->Vis->green_mask) |
                        Channel((Color >> 16) & 0xFF, D->Vis->blue_mask);
  return D->Argb ? Pixel | 0xFF000000UL : Pixel;
}

} // namespace X11

namespace Platform {
using namespace X11;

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
  W->ExStyle = Params.StayOnTop ? WS_EX_TOPMOST : 0;
  if (TDisplay* D = Connection()) {
    XSetWindowAttributes A{};
    A.override_redirect = True;
    A.colormap = D->Cmap;
    A.border_pixel = 0;
    A.background_pixel = OpaquePixel(Params.Color);
    A.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                   ButtonReleaseMask | FocusChangeMask;
    // No wait for the server here: a failure surfaces, named, at the next check (at the latest
    // the first push or show).
    Tag(*D, "XCreateWindow");
    W->XWin = XCreateWindow(D->Dpy, D->Root, W->Left, W->Top, Extent(W->Width), Extent(W->Height), 0,
                            D->Depth, InputOutput, D->Vis,
                            CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &A);
    Tag(*D, "XChangeProperty");
    SetProperties(*D, *W);
  }
  auto& R = Registry();
  W->Serial = R.NextSerial++;
  return R.Windows.Add(std::move(W));
}

void DestroyWindow(HWND Wnd) {
  auto& R = Registry();
  auto Node = R.Windows.Take(Wnd);
  if (!Node)
    throw EOSError("DestroyWindow failed: invalid window handle");
  HWND__& W = *Node;
  RemoveTimers(Wnd);
  if (TDisplay* D = ConnectionIfOpen(); D && W.XWin) {
    W.Surface.reset();
    Tag(*D, "XDestroyWindow");
    XDestroyWindow(D->Dpy, W.XWin);
    Check(*D, "XDestroyWindow");
  }
}

void SetBounds(HWND Wnd, int Left, int Top, int Width, int Height) {
  HWND__& W = Get(Wnd, "SetBounds");
  W.Left = Left;
  W.Top = Top;
  W.Width = std::max(Width, 0);
  W.Height = std::max(Height, 0);
  if (TDisplay* D = ConnectionIfOpen(); D && W.XWin) {
    Tag(*D, "XMoveResizeWindow");
    XMoveResizeWindow(D->Dpy, W.XWin, Left, Top, Extent(W.Width), Extent(W.Height));
  }
}

void SetCaption(HWND Wnd, const std::string& Caption) {
  HWND__& W = Get(Wnd, "SetCaption");
  W.Caption = Caption;
  if (TDisplay* D = ConnectionIfOpen(); D && W.XWin) {
    Tag(*D, "XChangeProperty");
    SetNames(*D, W.XWin, Caption);
  }
}

void ShowWindow(HWND Wnd, bool Visible) {
  if (Get(Wnd, "ShowWindow").Visible == Visible)
    return;
  if (!Deliver(Wnd, WM_SHOWWINDOW, Visible ? 1 : 0, 0))
    return;
  HWND__& W = *Find(Wnd);
  TDisplay* D = ConnectionIfOpen();
  if (D && W.XWin) {
    if (Visible) {
      // The frame pushed during WM_SHOWWINDOW is the window's first content.
      PresentPendingFrame(*D, W);
      // The keyboard focus follows when the server reports the window mapped (input.cpp).
      Tag(*D, "XMapRaised");
      XMapRaised(D->Dpy, W.XWin);
    } else {
      Tag(*D, "XUnmapWindow");
      XUnmapWindow(D->Dpy, W.XWin);
    }
    W.Visible = Visible;
    Poll(*D);
    return;
  }
  W.Visible = Visible;
}

// Windows' default handling that matters here: closing destroys the window.
intptr_t DefaultHandler(HWND Wnd, TMessage& Message) {
  if (Message.Msg == WM_CLOSE && Find(Wnd))
    DestroyWindow(Wnd);
  return 0;
}

TRect PrimaryMonitorRect() {
  TDisplay* D = Connection();
  if (!D)
    return HeadlessScreen();
  return MonitorRect(*D);
}

} // namespace Platform
