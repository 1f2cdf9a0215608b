#include "server_scaling.h"

#include <xcb/render.h>

#include <cstdlib>

#include "display.h"

namespace X11 {

uint32_t PictFormatOf(const xcb_render_query_pict_formats_reply_t* R, xcb_visualid_t Visual) {
  for (auto S = xcb_render_query_pict_formats_screens_iterator(R); S.rem; xcb_render_pictscreen_next(&S))
    for (auto D = xcb_render_pictscreen_depths_iterator(S.data); D.rem; xcb_render_pictdepth_next(&D)) {
      const xcb_render_pictvisual_t* V = xcb_render_pictdepth_visuals(D.data);
      for (int I = 0; I < xcb_render_pictdepth_visuals_length(D.data); ++I)
        if (V[I].visual == Visual)
          return V[I].format;
    }
  return 0;
}

void TServerScaling::Prepare(TDisplay& D) {
  if (FState != TState::NotAsked)
    return;
  FState = TState::Unavailable;
  if (!D.Argb)
    return;
  xcb_prefetch_extension_data(D.Xcb, &xcb_render_id);
  FState = TState::Asking;
}

void TServerScaling::Ask(TDisplay& D) {
  if (FState == TState::NotAsked)
    Prepare(D);
  if (FState != TState::Asking)
    return;
  const xcb_query_extension_reply_t* E = xcb_get_extension_data(D.Xcb, &xcb_render_id);
  if (!E || !E->present) {
    FState = TState::Unavailable;
    return;
  }
  // Solid fills came with RENDER 0.10.
  FVersion = xcb_render_query_version(D.Xcb, 0, 11).sequence;
  FFormats = xcb_render_query_pict_formats(D.Xcb).sequence;
  xcb_flush(D.Xcb);
  FState = TState::Asked;
}

bool TServerScaling::Available(TDisplay& D) {
  if (FState == TState::NotAsked || FState == TState::Asking)
    Ask(D);
  if (FState != TState::Asked)
    return FState == TState::Available;
  FState = TState::Unavailable;
  xcb_generic_error_t* Error = nullptr;
  xcb_render_query_version_reply_t* V = xcb_render_query_version_reply(D.Xcb, {FVersion}, &Error);
  std::free(Error);
  Error = nullptr;
  xcb_render_query_pict_formats_reply_t* F = xcb_render_query_pict_formats_reply(D.Xcb, {FFormats}, &Error);
  std::free(Error);
  if (V && F && (V->major_version > 0 || V->minor_version >= 10)) {
    FFormat = PictFormatOf(F, static_cast<xcb_visualid_t>(XVisualIDFromVisual(D.Vis)));
    if (FFormat)
      FState = TState::Available;
  }
  std::free(V);
  std::free(F);
  return FState == TState::Available;
}

void TServerScaling::Scale(TDisplay& D, Pixmap From, Pixmap To, int Width, int Height, uint8_t Scale) {
  xcb_connection_t* C = D.Xcb;
  const uint32_t Source = xcb_generate_id(C), Mask = xcb_generate_id(C), Target = xcb_generate_id(C);
  xcb_render_create_picture(C, Source, static_cast<xcb_drawable_t>(From), FFormat, 0, nullptr);
  xcb_render_create_picture(C, Target, static_cast<xcb_drawable_t>(To), FFormat, 0, nullptr);
  // A 16-bit alpha whose top byte is Scale: the server multiplies each channel by Scale / 255,
  // rounded to nearest, as a frame scaled here is.
  xcb_render_create_solid_fill(C, Mask, {0, 0, 0, static_cast<uint16_t>(Scale * 257)});
  // Over a cleared pixmap rather than a plain copy through the mask: pixman has a fast path for
  // the first and none for the second (33 ms against 45-55 ms a step for a 4096x4096 picture).
  const xcb_rectangle_t Whole{0, 0, static_cast<uint16_t>(Width), static_cast<uint16_t>(Height)};
  xcb_render_fill_rectangles(C, XCB_RENDER_PICT_OP_CLEAR, Target, {0, 0, 0, 0}, 1, &Whole);
  xcb_render_composite(C, XCB_RENDER_PICT_OP_OVER, Source, Mask, Target, 0, 0, 0, 0, 0, 0,
                       static_cast<uint16_t>(Width), static_cast<uint16_t>(Height));
  for (uint32_t P : {Source, Mask, Target})
    xcb_render_free_picture(C, P);
}

} // namespace X11
