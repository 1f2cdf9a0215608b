// The presenter seams of x11_testing.h.
#include "x11_testing.h"

#include "deferred_window.h"
#include "gdi.h"
#include "keymap.h"
#include "null_presenter.h"
#include "presenter.h"
#include "sysutils.h"
#include "window.h"
#include "x11_presenter.h"
#include "xwindow.h"

namespace X11Testing {
namespace {

HWND__& Live(HWND Wnd) {
  HWND__* W = WinApi::Find(Wnd);
  if (!W)
    throw EOSError("X11Testing: invalid window handle");
  return *W;
}

X11::TX11Presenter* XPresenter() {
  return dynamic_cast<X11::TX11Presenter*>(&Presenter::Current());
}

} // namespace

void UseHeadless(Platform::TRect Screen, TTranslucency Translucency) {
  // Not a comparison with None, which X11 defines as a macro.
  const bool Translucent = Translucency == TTranslucency::Shown ||
                           Translucency == TTranslucency::Composited ||
                           Translucency == TTranslucency::ServerScaled;
  Presenter::Choose({Presenter::TChoice::Null, Screen, Translucent});
  RunCompositor(Translucency == TTranslucency::Composited);
  if (auto* P = dynamic_cast<Null::TNullPresenter*>(&Presenter::Current()))
    P->ScalesFrames = Translucency == TTranslucency::ServerScaled;
}

void RunCompositor(bool Running) {
  if (auto* P = dynamic_cast<Null::TNullPresenter*>(&Presenter::Current()))
    P->CompositorRunning = Running;
}

void UseDisplay() {
  Presenter::Choose({});
}

bool IsHeadless() {
  return dynamic_cast<Null::TNullPresenter*>(&Presenter::Current()) != nullptr;
}

void UseShm(bool Allowed) {
  if (X11::TX11Presenter* P = XPresenter())
    P->AllowShm(Allowed);
}

void UseSysVSegments() {
  if (X11::TX11Presenter* P = XPresenter())
    P->Connection().Ext.ShmFd = false;
}

void ShareEveryDib(bool Every) {
  static const uint64_t ProgramsRule = WinApi::SharedDibBytes;
  WinApi::SharedDibBytes = Every ? 0 : ProgramsRule;
}

void ScaleFramesHere() {
  if (X11::TX11Presenter* P = XPresenter())
    P->Connection().Scaling.Disable();
}

TWindowState StateOf(HWND Wnd) {
  const HWND__& W = Live(Wnd);
  const auto* X = dynamic_cast<const X11::TXWindow*>(W.Shown.get());
  if (const auto* Deferred = dynamic_cast<const X11::TDeferredWindow*>(W.Shown.get()))
    X = Deferred->Server();
  return {W.Caption, W.Left, W.Top, W.Width, W.Height, W.Visible, W.Layered(), W.Color, X ? X->XId() : 0};
}

TLayerFrame LayerOf(HWND Wnd) {
  const HWND__& W = Live(Wnd);
  TLayerFrame F;
  const auto* N = dynamic_cast<const Null::TNullWindow*>(W.Shown.get());
  if (!N || (N->Frame.empty() && !N->Given))
    return F;
  F.Width = N->Width;
  F.Height = N->Height;
  F.Pixels.assign(N->Pixels(), N->Pixels() + static_cast<size_t>(F.Width) * static_cast<size_t>(F.Height));
  F.Memory = N->Pixels();
  F.Scale = N->Scale;
  F.Opacity = N->Opacity;
  F.FramesPresented = N->FramesPresented;
  for (const Presenter::TShapeRect& R : N->Shape)
    F.Shape.push_back({R.X, R.Y, R.X + R.Width, R.Y + R.Height});
  return F;
}

void InjectKey(HWND Wnd, unsigned long Keysym, unsigned State, bool Press) {
  Live(Wnd);
  // The character X would give with no keyboard mapping at hand: Latin-1 keysyms and a few controls.
  unsigned Text = Keysym < 0x100 ? static_cast<unsigned>(Keysym) : 0;
  if (Keysym == 0xFF0D || Keysym == 0xFF8D)
    Text = 13; // Return, KP_Enter
  if (Keysym == 0xFF1B)
    Text = 27; // Escape
  if (Keysym == 0xFF08)
    Text = 8; // BackSpace
  if (Keysym == 0xFF09)
    Text = 9; // Tab
  Presenter::Input().Key(Wnd, {X11::KeysymToVk(Keysym), 0, Text, X11::ShiftFromXState(State), Press});
}

void InjectButton(HWND Wnd, unsigned Button, int X, int Y, unsigned State, bool Press) {
  Live(Wnd);
  Presenter::Input().Button(Wnd, Button, X, Y, X11::ShiftFromXState(State), Press);
}

void* XDisplay() {
  X11::TX11Presenter* P = XPresenter();
  return P ? P->Connection().Dpy : nullptr;
}

} // namespace X11Testing
