// Keyboard and mouse input turned into Windows messages.
#pragma once
#include <windows.h>

#include <X11/Xlib.h>

namespace X11 {

// Sends the messages Windows sends for a key: WM_KEYDOWN/WM_SYSKEYDOWN, then WM_CHAR for a
// character (Text, 0 for none); on release WM_KEYUP/WM_SYSKEYUP.
void DispatchKey(HWND Wnd, unsigned long Keysym, unsigned Keycode, unsigned Text, unsigned State, bool Press);
// Sends WM_xBUTTONDOWN/UP for mouse buttons 1 to 3, at window coordinates.
void DispatchButton(HWND Wnd, unsigned Button, int X, int Y, unsigned State, bool Press);
// Handles one X event.
void DispatchEvent(XEvent& E);

} // namespace X11
