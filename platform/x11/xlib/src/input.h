// X events of the presenter's windows, reported to the subset.
#pragma once
#include <X11/Xlib.h>

#include "presenter.h"

namespace X11 {

struct TDisplay;

// Handles one X event, reporting input to To; of the events of no window of ours, only another
// program's window mapped on the root is looked at.
void DispatchEvent(TDisplay& D, XEvent& E, Presenter::TInput& To);

} // namespace X11
