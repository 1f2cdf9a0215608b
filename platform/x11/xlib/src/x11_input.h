// X events of the presenter's windows, reported to the subset.
#pragma once
#include <X11/Xlib.h>

#include "presenter.h"

namespace X11 {

struct TDisplay;

// Handles one X event of a window of ours, reporting input to To; others' are left alone.
void DispatchEvent(TDisplay& D, XEvent& E, Presenter::TInput& To);

} // namespace X11
