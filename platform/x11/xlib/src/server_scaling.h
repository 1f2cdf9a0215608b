// Frames scaled by a constant opacity in the X server (RENDER: a composite through a solid mask),
// for the fades no compositor applies an opacity to: the picture goes to the server once, each
// step is a few small requests, and no scaled copy of the picture is made here. Without the
// extension, frames are scaled here as before.
#pragma once
#include <X11/Xlib.h>
#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>

namespace X11 {

struct TDisplay;

// The picture format the server gives Visual, 0 when it lists none.
uint32_t PictFormatOf(const xcb_render_query_pict_formats_reply_t* R, xcb_visualid_t Visual);

class TServerScaling {
public:
  // Asks the server for the extension, without waiting.
  void Prepare(TDisplay& D);
  // Asks for the extension's version and the windows' picture format, without waiting; call once
  // the extension's presence is known (after Prepare's question is answered).
  void Ask(TDisplay& D);
  // Whether frames can be scaled in the server, waiting for the answers if they are not in yet.
  bool Available(TDisplay& D);
  // From now on frames are scaled here (a test's seam; a server that failed a composite).
  void Disable() { FState = TState::Unavailable; }
  // Writes From scaled by Scale into To (pixmaps of the windows' depth, Width x Height).
  void Scale(TDisplay& D, Pixmap From, Pixmap To, int Width, int Height, uint8_t Scale);

private:
  enum class TState { NotAsked, Asking, Asked, Available, Unavailable };
  TState FState = TState::NotAsked;
  unsigned FVersion = 0, FFormats = 0; // the questions' sequences
  uint32_t FFormat = 0;                // the picture format of the windows' visual
};

} // namespace X11
