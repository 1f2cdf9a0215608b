// What the first frames of a window need to know of the X server, learnt on a short connection of
// their own: Xlib's connection takes three round trips of its own before ours can start, so a
// program that waited for it to place and fade in its window set its fade-in's timer that much
// later.
#pragma once
#include "backend.h"

namespace X11 {

// The same answers the program's own connection gives (Translucent, ComposesOpacity, ScalesFrames
// and MonitorRect), as the server gives them now.
struct TServerFacts {
  bool Argb = false;       // the screen has the 32-bit TrueColor visual ChooseVisual takes first
  bool Composited = false; // with Argb: a compositing manager owns the screen's _NET_WM_CM_Sn
  bool Scales = false;     // with Argb: RENDER 0.10 or later, with a picture format for that visual
  Platform::TRect Monitor; // the primary RandR monitor, else the first, else the whole screen
};

// Connects to the display DISPLAY names, asks, and disconnects; false when the display can't be
// reached or a needed answer does not come (the program's own connection then says why).
bool LearnServerFacts(TServerFacts& Facts);

} // namespace X11
