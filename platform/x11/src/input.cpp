/*
 * Translates X key and button events into the messages Windows would send, and gives a window the
 * focus once it is mapped. DispatchEvent finds the window and decodes the event, then DispatchKey
 * or DispatchButton builds the message and passes it to Deliver. Both store the modifier state
 * before delivering, so a handler that asks ShiftState() already sees the effect of the event it
 * is handling.
 */
#include "input.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <bitset>

#include "backend.h"
#include "display.h"
#include "keymap.h"
#include "window.h"

namespace X11 {
namespace {

TShiftState CurrentShift = 0;
// Indexed by X keycode. A key whose bit is still set when a press comes in is repeating.
std::bitset<256> KeysDown;

// The state an event leaves behind: X reports the state before it.
TShiftState AfterKey(TShiftState S, UINT Vk, bool Press) {
  TShiftState Flag = Vk == VK_SHIFT ? ssShift : Vk == VK_CONTROL ? ssCtrl : Vk == VK_MENU ? ssAlt : 0;
  return Press ? S | Flag : S & ~Flag;
}

TShiftState ButtonFlag(unsigned Button) {
  return Button == Button1 ? ssLeft : Button == Button2 ? ssMiddle : Button == Button3 ? ssRight : 0;
}

} // namespace

void DispatchKey(HWND Wnd, unsigned long Keysym, unsigned Keycode, unsigned Text, unsigned State,
                 bool Press) {
  const UINT Vk = KeysymToVk(Keysym);
  const TShiftState Shift = AfterKey(ShiftFromXState(State), Vk, Press);
  // Windows sends keys typed with Alt (and F10) as system keys.
  const bool Sys = ((Shift & ssAlt) && !(Shift & ssCtrl)) || Vk == VK_F10;
  const bool WasDown = KeysDown[Keycode & 0xFF];
  KeysDown[Keycode & 0xFF] = Press;
  // Keycode 38 gives 30, or 0x1E, in bits 16 to 23. Without Alt its first press sends 0x001E0001
  // and its release 0xC01E0001, with bits 30 and 31 set.
  uint32_t LParam = 1 | (((Keycode - 8) & 0xFF) << 16);
  if (Shift & ssAlt)
    LParam |= 1u << 29;
  if (WasDown || !Press)
    LParam |= 1u << 30;
  if (!Press)
    LParam |= 1u << 31;
  CurrentShift = Shift;
  const uint32_t Msg = Press ? (Sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (Sys ? WM_SYSKEYUP : WM_KEYUP);
  if (!Deliver(Wnd, Msg, Vk, static_cast<intptr_t>(LParam)))
    return;
  // No character follows a system key, nor a key message for which Deliver returned false.
  if (Press && Text && !Sys)
    Deliver(Wnd, WM_CHAR, Text, static_cast<intptr_t>(LParam));
}

void DispatchButton(HWND Wnd, unsigned Button, int X, int Y, unsigned State, bool Press) {
  static constexpr uint32_t Down[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
  static constexpr uint32_t Up[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
  // X reports wheel steps as buttons 4 and 5; they stop here, which also keeps the index into Down
  // and Up within 0 to 2.
  if (Button < Button1 || Button > Button3)
    return;
  TShiftState Shift = ShiftFromXState(State);
  Shift = Press ? Shift | ButtonFlag(Button) : Shift & ~ButtonFlag(Button);
  CurrentShift = Shift;
  // Built from the state after the event: a left press carries MK_LBUTTON, its release no longer
  // does.
  WPARAM Keys = ((Shift & ssLeft) ? MK_LBUTTON : 0) | ((Shift & ssRight) ? MK_RBUTTON : 0) |
                ((Shift & ssMiddle) ? MK_MBUTTON : 0) | ((Shift & ssShift) ? MK_SHIFT : 0) |
                ((Shift & ssCtrl) ? MK_CONTROL : 0);
  const uint32_t Msg = (Press ? Down : Up)[Button - Button1];
  Deliver(Wnd, Msg, Keys, MAKELPARAM(X, Y));
}

void DispatchEvent(XEvent& E) {
  HWND__* W = FindX(E.xany.window);
  if (!W)
    return;
  switch (E.type) {
  case KeyPress:
  case KeyRelease: {
    XKeyEvent& K = E.xkey;
    // Index 0 is the key without Shift, so the virtual key stays the same whatever is held; the
    // character comes from XLookupString.
    KeySym Sym = XLookupKeysym(&K, 0);
    // With Num Lock on, the keypad gives digits.
    if (KeySym Shifted = XLookupKeysym(&K, 1); (K.state & Mod2Mask) && IsKeypadKey(Shifted))
      Sym = Shifted;
    unsigned Text = 0;
    if (E.type == KeyPress) {
      char Buf[8];
      KeySym Ignored;
      // Only a single byte counts as a character. The cast keeps values above 127 positive: 0xE9
      // arrives as 233.
      if (XLookupString(&K, Buf, sizeof Buf, &Ignored, nullptr) == 1)
        Text = static_cast<unsigned char>(Buf[0]);
    }
    DispatchKey(W, Sym, K.keycode, Text, K.state, E.type == KeyPress);
    break;
  }
  case ButtonPress:
  case ButtonRelease:
    DispatchButton(W, E.xbutton.button, E.xbutton.x, E.xbutton.y, E.xbutton.state, E.type == ButtonPress);
    break;
  case MapNotify:
    // Keyboard focus can only go to a viewable window; one hidden again meanwhile gets none.
    if (TDisplay* D = ConnectionIfOpen(); D && W->Visible && W->XWin) {
      Tag(*D, "XSetInputFocus");
      XSetInputFocus(D->Dpy, W->XWin, RevertToParent, CurrentTime);
    }
    break;
  default:
    break;
  }
}

} // namespace X11

// The state after the last key or button event dispatched, not a live query of the keyboard.
TShiftState Platform::ShiftState() {
  return X11::CurrentShift;
}
