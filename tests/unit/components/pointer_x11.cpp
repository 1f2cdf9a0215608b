// The X server's routing played here: a press on the window grabs the pointer for it, so the
// release comes to it wherever it happens; a press elsewhere that no client takes leaves no grab,
// so a release over the window comes to it too.
#include "pointer.h"
#include "x11_testing.h"

namespace {

constexpr unsigned LeftButton = 1;          // Button1
constexpr unsigned LeftButtonHeld = 1 << 8; // Button1Mask

bool Over(TCustomForm* Form, int X, int Y) {
  return X >= Form->Left() && Y >= Form->Top() && X < Form->Left() + Form->Width() &&
         Y < Form->Top() + Form->Height();
}

} // namespace

void TPointer::Press(int X, int Y) {
  if (!Over(FForm, X, Y))
    return;
  FGrabbed = true;
  X11Testing::InjectButton(FForm->Handle(), LeftButton, X - FForm->Left(), Y - FForm->Top(), 0, true);
}

void TPointer::Release(int X, int Y) {
  if (FGrabbed || Over(FForm, X, Y))
    X11Testing::InjectButton(FForm->Handle(), LeftButton, X - FForm->Left(), Y - FForm->Top(), LeftButtonHeld,
                             false);
  FGrabbed = false;
}
