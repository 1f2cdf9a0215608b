/*
 * Turns the keysym and state bits of X key events into what Windows-style input code expects: a
 * typed character, a virtual key code and a set of shift flags. The three functions are
 * independent lookups that change no shared state. The character depends on Lock and Control,
 * while the key code depends on the keysym alone.
 */
#include "keymap.h"

#include <X11/X.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace X11 {
namespace {

struct TKeyRange {
  unsigned long First, Last;
  UINT Vk; // for First; the rest follow in order
};

// Both letter cases give the same key: XK_c and XK_C each lie 2 past their First, so both yield
// 'A' + 2 = 'C'.
constexpr TKeyRange Ranges[] = {
    {XK_a, XK_z, 'A'},
    {XK_A, XK_Z, 'A'},
    {XK_0, XK_9, '0'},
    {XK_F1, XK_F24, VK_F1},
    {XK_KP_0, XK_KP_9, VK_NUMPAD0},
};

struct TKey {
  unsigned long Keysym;
  UINT Vk;
};

// Several keysyms may share a code, as left and right Shift do, but a keysym inside Ranges never
// gets this far.
constexpr TKey Keys[] = {
    {XK_Escape, VK_ESCAPE},
    {XK_Return, VK_RETURN},
    {XK_KP_Enter, VK_RETURN},
    {XK_space, VK_SPACE},
    {XK_KP_Space, VK_SPACE},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},
    {XK_KP_Tab, VK_TAB},
    {XK_BackSpace, VK_BACK},
    {XK_Delete, VK_DELETE},
    {XK_KP_Delete, VK_DELETE},
    {XK_Insert, VK_INSERT},
    {XK_KP_Insert, VK_INSERT},
    {XK_Home, VK_HOME},
    {XK_KP_Home, VK_HOME},
    {XK_End, VK_END},
    {XK_KP_End, VK_END},
    {XK_Prior, VK_PRIOR},
    {XK_KP_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_KP_Next, VK_NEXT},
    {XK_Left, VK_LEFT},
    {XK_KP_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_KP_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_KP_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_KP_Down, VK_DOWN},
    {XK_KP_Begin, VK_CLEAR},
    {XK_Clear, VK_CLEAR},
    {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},
    {XK_Meta_L, VK_MENU},
    {XK_Meta_R, VK_MENU},
    {XK_ISO_Level3_Shift, VK_MENU},
    {XK_Super_L, VK_LWIN},
    {XK_Super_R, VK_RWIN},
    {XK_Menu, VK_APPS},
    {XK_Caps_Lock, VK_CAPITAL},
    {XK_Num_Lock, VK_NUMLOCK},
    {XK_Scroll_Lock, VK_SCROLL},
    {XK_Pause, VK_PAUSE},
    {XK_Print, VK_SNAPSHOT},
    {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},
    {XK_KP_Separator, VK_SEPARATOR},
    {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Divide, VK_DIVIDE},
    {XK_semicolon, VK_OEM_1},
    {XK_equal, VK_OEM_PLUS},
    {XK_comma, VK_OEM_COMMA},
    {XK_minus, VK_OEM_MINUS},
    {XK_period, VK_OEM_PERIOD},
    {XK_slash, VK_OEM_2},
    {XK_grave, VK_OEM_3},
    {XK_bracketleft, VK_OEM_4},
    {XK_backslash, VK_OEM_5},
    {XK_bracketright, VK_OEM_6},
    {XK_apostrophe, VK_OEM_7},
};

} // namespace

// Returns 0 when the key types nothing, but also for Ctrl+Space, Ctrl+@ and Ctrl+2, whose
// character is NUL.
unsigned TypedCharacter(unsigned long Keysym, unsigned Mods) {
  if (Keysym == NoSymbol)
    return 0;
  if (Mods & LockMask) {
    KeySym Lower = 0, Upper = 0;
    XConvertCase(Keysym, &Lower, &Upper);
    Keysym = Upper;
  }
  // Latin-1 keysyms equal their characters; the listed function and keypad keysyms carry ASCII in
  // their low 7 bits, so XK_KP_5 (0xFFB5) gives 0x35, '5'. XK_KP_Space (0xFF80) would give 0 that
  // way, hence its own case.
  unsigned C = 0;
  if (Keysym < 0x100)
    C = static_cast<unsigned>(Keysym);
  else if (Keysym == XK_KP_Space)
    C = ' ';
  else if ((Keysym >= XK_BackSpace && Keysym <= XK_Clear) || Keysym == XK_Return || Keysym == XK_Escape ||
           Keysym == XK_KP_Tab || Keysym == XK_KP_Enter || (Keysym >= XK_KP_Multiply && Keysym <= XK_KP_9) ||
           Keysym == XK_KP_Equal || Keysym == XK_Delete)
    C = static_cast<unsigned>(Keysym & 0x7F);
  else
    return 0;
  // Ctrl+C, 0x63 or 0x43, becomes 3; '3' to '7' become 0x1B to 0x1F. Characters matching no
  // branch, such as '1', stay unchanged.
  if (Mods & ControlMask) {
    if ((C >= '@' && C < 0x7F) || C == ' ')
      C &= 0x1F;
    else if (C == '2')
      C = 0;
    else if (C >= '3' && C <= '7')
      C -= '3' - 0x1B;
    else if (C == '8')
      C = 0x7F;
    else if (C == '/')
      C = '_' & 0x1F;
  }
  return C;
}

UINT KeysymToVk(unsigned long Keysym) {
  for (const TKeyRange& R : Ranges)
    if (Keysym >= R.First && Keysym <= R.Last)
      return R.Vk + static_cast<UINT>(Keysym - R.First);
  for (const TKey& K : Keys)
    if (K.Keysym == Keysym)
      return K.Vk;
  return VkUnassigned;
}

// X reports the state from just before the event, so pressing Shift itself does not yet set
// ssShift. Button 2 is the middle one and 3 the right.
TShiftState ShiftFromXState(unsigned State) {
  TShiftState S = 0;
  if (State & ShiftMask)
    S |= ssShift;
  if (State & ControlMask)
    S |= ssCtrl;
  if (State & Mod1Mask)
    S |= ssAlt;
  if (State & Button1Mask)
    S |= ssLeft;
  if (State & Button2Mask)
    S |= ssMiddle;
  if (State & Button3Mask)
    S |= ssRight;
  return S;
}

} // namespace X11
