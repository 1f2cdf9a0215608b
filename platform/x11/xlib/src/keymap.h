// X keys and modifiers in Windows terms.
#pragma once
#include <windows.h>

#include "messages.h"

namespace X11 {

// Windows leaves this virtual-key code unassigned; keys it has no code for arrive with it.
constexpr UINT VkUnassigned = 0xE8;

// The Windows virtual-key code of a key, from its keysym without Shift (level 0).
UINT KeysymToVk(unsigned long Keysym);
// The character a key types, as XLookupString gives it in the C locale: Latin-1, the control
// characters of Return, Escape, Tab, BackSpace, Delete and the keypad, Control's mapping (Ctrl+A
// is 1); 0 for none. Keysym is the key's at the event's state, Mods the modifiers that state
// leaves unconsumed (XkbLookupKeySym's). XLookupString itself would open Xlib's locale support
// at the first key press: a fifth of a megabyte mapped for one character.
unsigned TypedCharacter(unsigned long Keysym, unsigned Mods);
// The modifiers and mouse buttons in an X event's state field.
TShiftState ShiftFromXState(unsigned State);

} // namespace X11
