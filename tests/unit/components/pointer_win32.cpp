// Real input: the cursor is moved and the button sent through SendInput, so the system decides
// which window hears of it.
#include <windows.h>

#include "pointer.h"

namespace {

void Button(int X, int Y, DWORD Flags) {
  SetCursorPos(X, Y);
  INPUT In{};
  In.type = INPUT_MOUSE;
  In.mi.dwFlags = Flags;
  SendInput(1, &In, sizeof In);
  // Input reaches the queue asynchronously: take messages until none has come for a while.
  DWORD Quiet = GetTickCount();
  const DWORD Start = Quiet;
  while (GetTickCount() - Quiet < 100 && GetTickCount() - Start < 2000) {
    MSG M;
    if (PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE)) {
      Platform::ProcessMessages();
      Quiet = GetTickCount();
    } else {
      Sleep(5);
    }
  }
}

} // namespace

void TPointer::Press(int X, int Y) {
  Button(X, Y, MOUSEEVENTF_LEFTDOWN);
}

void TPointer::Release(int X, int Y) {
  Button(X, Y, MOUSEEVENTF_LEFTUP);
}
