// X events turned into the subset's input, and the keyboard focus for a window once it is mapped.
#include "x11_input.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

#include "display.h"
#include "keymap.h"
#include "presenter.h"
#include "xwindow.h"

namespace X11 {

void DispatchEvent(TDisplay& D, XEvent& E, Presenter::TInput& To) {
  auto It = std::find_if(D.Windows.begin(), D.Windows.end(),
                         [&](const TXWindow* W) { return W->XId() == E.xany.window; });
  if (It == D.Windows.end())
    return;
  TXWindow& W = **It;
  switch (E.type) {
  case KeyPress:
  case KeyRelease: {
    XKeyEvent& K = E.xkey;
    KeySym Sym = XLookupKeysym(&K, 0);
    // With Num Lock on, the keypad gives digits.
    if (KeySym Shifted = XLookupKeysym(&K, 1); (K.state & Mod2Mask) && IsKeypadKey(Shifted))
      Sym = Shifted;
    unsigned Text = 0;
    KeySym Typed = NoSymbol;
    unsigned Consumed = 0;
    if (E.type == KeyPress &&
        XkbLookupKeySym(D.Dpy, static_cast<KeyCode>(K.keycode), K.state, &Consumed, &Typed))
      Text = TypedCharacter(Typed, K.state & ~Consumed);
    To.Key(W.Owner(), {KeysymToVk(Sym), K.keycode, Text, ShiftFromXState(K.state), E.type == KeyPress});
    break;
  }
  case ButtonPress:
  case ButtonRelease:
    To.Button(W.Owner(), E.xbutton.button, E.xbutton.x, E.xbutton.y, ShiftFromXState(E.xbutton.state),
              E.type == ButtonPress);
    break;
  case MapNotify:
    // Keyboard focus can only go to a viewable window; one hidden again meanwhile gets none.
    if (W.Visible() && W.TakesFocus()) {
      Tag(D, "XSetInputFocus");
      XSetInputFocus(D.Dpy, W.XId(), RevertToParent, CurrentTime);
    }
    break;
  default:
    break;
  }
}

} // namespace X11
