// The left button pressed and released at screen points, reaching a form's window the way the
// window system delivers it there.
#pragma once
#include "forms.h"

class TPointer {
public:
  explicit TPointer(TCustomForm* Form) : FForm(Form) {}
  void Press(int X, int Y);
  void Release(int X, int Y);

private:
  TCustomForm* FForm;
  bool FGrabbed = false; // used where the test plays the window system's part
};
