// The backend's side of the test seams in x11_testing.h.
#pragma once
#include "x11_testing.h"

namespace X11 {

bool Recording();
void RecordUpdateLayered(X11Testing::TUpdateLayeredCall Call);
void RecordTimer(bool Set, HWND Wnd, UINT_PTR Id, UINT Elapse, TIMERPROC Proc, UINT_PTR Result);
// True once for a failure armed with FailNext.
bool TakeFailure(X11Testing::TFailure What);

} // namespace X11
