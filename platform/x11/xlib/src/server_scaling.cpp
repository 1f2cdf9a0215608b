#include "server_scaling.h"

#include <dlfcn.h>
#include <xcb/render.h>

#include <cstdlib>

#include "display.h"

namespace X11 {
namespace {

#define SPLASH_RENDER_FUNCTIONS(X)                                                                           \
  X(xcb_render_query_version)                                                                                \
  X(xcb_render_query_version_reply)                                                                          \
  X(xcb_render_query_pict_formats)                                                                           \
  X(xcb_render_query_pict_formats_reply)                                                                     \
  X(xcb_render_query_pict_formats_screens_iterator)                                                          \
  X(xcb_render_pictscreen_next)                                                                              \
  X(xcb_render_pictscreen_depths_iterator)                                                                   \
  X(xcb_render_pictdepth_next)                                                                               \
  X(xcb_render_pictdepth_visuals)                                                                            \
  X(xcb_render_pictdepth_visuals_length)                                                                     \
  X(xcb_render_create_picture)                                                                               \
  X(xcb_render_create_solid_fill)                                                                            \
  X(xcb_render_composite)                                                                                    \
  X(xcb_render_fill_rectangles)                                                                              \
  X(xcb_render_free_picture)

// The library's extension and functions; loaded once, kept for the process's life. Id null: no library.
struct TLib {
  xcb_extension_t* Id = nullptr;
#define SPLASH_RENDER_FIELD(Name) decltype(&::Name) Name = nullptr;
  SPLASH_RENDER_FUNCTIONS(SPLASH_RENDER_FIELD)
#undef SPLASH_RENDER_FIELD
};

const TLib& Lib() {
  static const TLib L = [] {
    TLib R;
    void* H = dlopen("libxcb-render.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!H)
      return R;
    bool Complete = true;
#define SPLASH_RENDER_LOAD(Name)                                                                             \
  R.Name = reinterpret_cast<decltype(R.Name)>(dlsym(H, #Name));                                              \
  Complete = Complete && R.Name;
    SPLASH_RENDER_FUNCTIONS(SPLASH_RENDER_LOAD)
#undef SPLASH_RENDER_LOAD
    R.Id = Complete ? static_cast<xcb_extension_t*>(dlsym(H, "xcb_render_id")) : nullptr;
    return R;
  }();
  return L;
}

// The picture format the server gives Visual, 0 when it lists none.
uint32_t FormatOf(const TLib& L, const xcb_render_query_pict_formats_reply_t* R, VisualID Visual) {
  for (auto S = L.xcb_render_query_pict_formats_screens_iterator(R); S.rem; L.xcb_render_pictscreen_next(&S))
    for (auto D = L.xcb_render_pictscreen_depths_iterator(S.data); D.rem; L.xcb_render_pictdepth_next(&D)) {
      const xcb_render_pictvisual_t* V = L.xcb_render_pictdepth_visuals(D.data);
      for (int I = 0; I < L.xcb_render_pictdepth_visuals_length(D.data); ++I)
        if (V[I].visual == Visual)
          return V[I].format;
    }
  return 0;
}

} // namespace

void TServerScaling::Prepare(TDisplay& D) {
  if (FState != TState::NotAsked)
    return;
  FState = TState::Unavailable;
  if (!D.Argb || !Lib().Id)
    return;
  xcb_prefetch_extension_data(D.Xcb, Lib().Id);
  FState = TState::Asking;
}

void TServerScaling::Ask(TDisplay& D) {
  if (FState == TState::NotAsked)
    Prepare(D);
  if (FState != TState::Asking)
    return;
  const xcb_query_extension_reply_t* E = xcb_get_extension_data(D.Xcb, Lib().Id);
  if (!E || !E->present) {
    FState = TState::Unavailable;
    return;
  }
  // Solid fills came with RENDER 0.10.
  FVersion = Lib().xcb_render_query_version(D.Xcb, 0, 11).sequence;
  FFormats = Lib().xcb_render_query_pict_formats(D.Xcb).sequence;
  xcb_flush(D.Xcb);
  FState = TState::Asked;
}

bool TServerScaling::Available(TDisplay& D) {
  if (FState == TState::NotAsked || FState == TState::Asking)
    Ask(D);
  if (FState != TState::Asked)
    return FState == TState::Available;
  const TLib& L = Lib();
  FState = TState::Unavailable;
  xcb_generic_error_t* Error = nullptr;
  xcb_render_query_version_reply_t* V = L.xcb_render_query_version_reply(D.Xcb, {FVersion}, &Error);
  std::free(Error);
  Error = nullptr;
  xcb_render_query_pict_formats_reply_t* F = L.xcb_render_query_pict_formats_reply(D.Xcb, {FFormats}, &Error);
  std::free(Error);
  if (V && F && (V->major_version > 0 || V->minor_version >= 10)) {
    FFormat = FormatOf(L, F, XVisualIDFromVisual(D.Vis));
    if (FFormat)
      FState = TState::Available;
  }
  std::free(V);
  std::free(F);
  return FState == TState::Available;
}

void TServerScaling::Scale(TDisplay& D, Pixmap From, Pixmap To, int Width, int Height, uint8_t Scale) {
  const TLib& L = Lib();
  xcb_connection_t* C = D.Xcb;
  const uint32_t Source = xcb_generate_id(C), Mask = xcb_generate_id(C), Target = xcb_generate_id(C);
  L.xcb_render_create_picture(C, Source, static_cast<xcb_drawable_t>(From), FFormat, 0, nullptr);
  L.xcb_render_create_picture(C, Target, static_cast<xcb_drawable_t>(To), FFormat, 0, nullptr);
  // A 16-bit alpha whose top byte is Scale: the server multiplies each channel by Scale / 255,
  // rounded to nearest, as a frame scaled here is.
  L.xcb_render_create_solid_fill(C, Mask, {0, 0, 0, static_cast<uint16_t>(Scale * 257)});
  // Over a cleared pixmap rather than a plain copy through the mask: pixman has a fast path for
  // the first and none for the second (33 ms against 45-55 ms a step for a 4096x4096 picture).
  const xcb_rectangle_t Whole{0, 0, static_cast<uint16_t>(Width), static_cast<uint16_t>(Height)};
  L.xcb_render_fill_rectangles(C, XCB_RENDER_PICT_OP_CLEAR, Target, {0, 0, 0, 0}, 1, &Whole);
  L.xcb_render_composite(C, XCB_RENDER_PICT_OP_OVER, Source, Mask, Target, 0, 0, 0, 0, 0, 0,
                         static_cast<uint16_t>(Width), static_cast<uint16_t>(Height));
  for (uint32_t P : {Source, Mask, Target})
    L.xcb_render_free_picture(C, P);
}

} // namespace X11
