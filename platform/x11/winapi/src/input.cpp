// Keyboard and mouse input, as the presenter reports it, turned into Windows messages.
#include <bitset>

#include "backend.h"
#include "presenter.h"
#include "window.h"

namespace WinApi {
namespace {

TShiftState CurrentShift = 0;
std::bitset<256> KeysDown;

// The state an event leaves behind: the presenter reports the state before it.
TShiftState AfterKey(TShiftState S, UINT Vk, bool Press) {
  TShiftState Flag = Vk == VK_SHIFT ? ssShift : Vk == VK_CONTROL ? ssCtrl : Vk == VK_MENU ? ssAlt : 0;
  return Press ? S | Flag : S & ~Flag;
}

TShiftState ButtonFlag(unsigned Button) {
  return Button == 1 ? ssLeft : Button == 2 ? ssMiddle : Button == 3 ? ssRight : 0;
}

} // namespace

class TMessages : public Presenter::TInput {
public:
  void Key(HWND Wnd, const Presenter::TKeyInput& Key) override;
  void Button(HWND Wnd, unsigned Button, int X, int Y, TShiftState Shift, bool Press) override;
};

// Sends the messages Windows sends for a key: WM_KEYDOWN/WM_SYSKEYDOWN, then WM_CHAR for a
// character; on release WM_KEYUP/WM_SYSKEYUP.
void TMessages::Key(HWND Wnd, const Presenter::TKeyInput& Key) {
  const UINT Vk = Key.Vk;
  const TShiftState Shift = AfterKey(Key.Shift, Vk, Key.Press);
  // Windows sends keys typed with Alt (and F10) as system keys.
  const bool Sys = ((Shift & ssAlt) && !(Shift & ssCtrl)) || Vk == VK_F10;
  const bool WasDown = KeysDown[Key.ScanCode & 0xFF];
  KeysDown[Key.ScanCode & 0xFF] = Key.Press;
  uint32_t LParam = 1 | (((Key.ScanCode - 8) & 0xFF) << 16);
  if (Shift & ssAlt)
    LParam |= 1u << 29;
  if (WasDown || !Key.Press)
    LParam |= 1u << 30;
  if (!Key.Press)
    LParam |= 1u << 31;
  CurrentShift = Shift;
  const uint32_t Msg = Key.Press ? (Sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (Sys ? WM_SYSKEYUP : WM_KEYUP);
  if (!Deliver(Wnd, Msg, Vk, static_cast<intptr_t>(LParam)))
    return;
  if (Key.Press && Key.Text && !Sys)
    Deliver(Wnd, WM_CHAR, Key.Text, static_cast<intptr_t>(LParam));
}

// Sends WM_xBUTTONDOWN/UP for mouse buttons 1 to 3.
void TMessages::Button(HWND Wnd, unsigned Button, int X, int Y, TShiftState Shift, bool Press) {
  static constexpr uint32_t Down[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static constexpr uint32_t Up[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
  if (Button < 1 || Button > 3)
    return;
  Shift = Press ? Shift | ButtonFlag(Button) : Shift & ~ButtonFlag(Button);
  CurrentShift = Shift;
  WPARAM Keys = ((Shift & ssLeft) ? MK_LBUTTON : 0) | ((Shift & ssRight) ? MK_RBUTTON : 0) |
                ((Shift & ssMiddle) ? MK_MBUTTON : 0) | ((Shift & ssShift) ? MK_SHIFT : 0) |
                ((Shift & ssCtrl) ? MK_CONTROL : 0);
  const uint32_t Msg = (Press ? Down : Up)[Button - 1];
  Deliver(Wnd, Msg, Keys, MAKELPARAM(X, Y));
}

} // namespace WinApi

Presenter::TInput& Presenter::Input() {
  static WinApi::TMessages Messages;
  return Messages;
}

TShiftState Platform::ShiftState() {
  return WinApi::CurrentShift;
}
