// The seams of x11_testing.h.
#include <optional>

#include "display.h"
#include "input.h"
#include "recorder.h"
#include "sysutils.h"
#include "timers.h"
#include "window.h"

namespace X11 {
namespace {
X11Testing::TRecorder* ActiveRecorder = nullptr;
std::optional<X11Testing::TFailure> ArmedFailure;

HWND__& Live(HWND Wnd) {
  HWND__* W = Find(Wnd);
  if (!W)
    throw EOSError("X11Testing: invalid window handle");
  return *W;
}

void Reset() {
  DestroyAllWindows();
  RemoveAllTimers();
  CloseConnection();
}
} // namespace

bool Recording() {
  return ActiveRecorder != nullptr;
}

void RecordUpdateLayered(X11Testing::TUpdateLayeredCall Call) {
  if (ActiveRecorder)
    ActiveRecorder->UpdateLayered.push_back(std::move(Call));
}

void RecordTimer(bool Set, HWND Wnd, UINT_PTR Id, UINT Elapse, TIMERPROC Proc, UINT_PTR Result) {
  if (ActiveRecorder)
    ActiveRecorder->Timers.push_back({Set, Wnd, Id, Elapse, Proc, Result});
}

bool TakeFailure(X11Testing::TFailure What) {
  if (ArmedFailure != What)
    return false;
  ArmedFailure.reset();
  return true;
}

} // namespace X11

namespace X11Testing {
using namespace X11;

void FailNext(TFailure What) {
  ArmedFailure = What;
}

TRecorder::TRecorder() {
  if (ActiveRecorder)
    throw EOSError("X11Testing::TRecorder: another recorder is active");
  ActiveRecorder = this;
}
TRecorder::~TRecorder() {
  ActiveRecorder = nullptr;
}

void UseHeadless(Platform::TRect Screen) {
  Reset();
  SetHeadless(true, Screen);
}

void UseDisplay() {
  Reset();
  SetHeadless(false, {});
}

bool IsHeadless() {
  return Headless();
}

void UseShm(bool Allowed) {
  SetShmAllowed(Allowed);
}

TWindowState StateOf(HWND Wnd) {
  const HWND__& W = Live(Wnd);
  return {W.Caption, W.Left, W.Top, W.Width, W.Height, W.Visible, W.Layered(), W.Color, W.XWin};
}

TLayerFrame LayerOf(HWND Wnd) {
  const HWND__& W = Live(Wnd);
  TLayerFrame F;
  if (!W.Surface)
    return F;
  F.Width = W.Surface->Width();
  F.Height = W.Surface->Height();
  F.Pixels.assign(W.Surface->Pixels(), W.Surface->Pixels() + static_cast<size_t>(F.Width) * F.Height);
  for (const XRectangle& R : W.Shape)
    F.Shape.push_back({R.x, R.y, R.x + R.width, R.y + R.height});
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
  DispatchKey(Wnd, Keysym, 0, Text, State, Press);
}

void InjectButton(HWND Wnd, unsigned Button, int X, int Y, unsigned State, bool Press) {
  Live(Wnd);
  DispatchButton(Wnd, Button, X, Y, State, Press);
}

void* XDisplay() {
  TDisplay* D = Connection();
  return D ? D->Dpy : nullptr;
}

} // namespace X11Testing
