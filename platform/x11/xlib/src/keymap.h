// X keys and modifiers in Windows terms.
#pragma once
#include <windows.h>

#include "messages.h"

namespace X11 {

// Windows leaves this virtual-key code unassigned; keys it has no code for arrive with it.
constexpr UINT VkUnassigned = 0xE8;

// The Windows virtual-key code of a key, from its keysym without Shift (level 0).
UINT KeysymToVk(unsigned long Keysym);
// The modifiers and mouse buttons in an X event's state field.
TShiftState ShiftFromXState(unsigned State);

} // namespace X11
