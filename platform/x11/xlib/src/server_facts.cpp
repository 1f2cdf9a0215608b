/*
 * Opens a short XCB connection, gathers what the server says about its monitor, ARGB visual,
 * compositor and RENDER support into one TServerFacts, and disconnects on return. Questions are
 * sent in batches before their answers are read, so the whole exchange waits for few round trips.
 * The ARGB visual decides how much is asked: without one, the RENDER and compositor questions are
 * skipped and their facts stay false. Optional answers fall back to defaults, while a missing atom
 * or selection owner reply fails the call.
 */
#include "server_facts.h"

#include <xcb/randr.h>
#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "extensions.h"
#include "server_scaling.h"

namespace X11 {
namespace {

template <class T> using TReply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> TReply<T> Own(T* Reply) {
  return TReply<T>(Reply, &std::free);
}

struct TConnection {
  xcb_connection_t* C;
  // Runs on each return path, also after a failed connect: xcb_connect hands back an object to
  // release even then.
  ~TConnection() { xcb_disconnect(C); }
};

// XMatchVisualInfo's choice, as ChooseVisual asks for it: the first 32-bit TrueColor visual, taken
// only when its colours are laid out as ARGB.
xcb_visualid_t ArgbVisual(const xcb_screen_t* S) {
  for (auto D = xcb_screen_allowed_depths_iterator(S); D.rem; xcb_depth_next(&D)) {
    if (D.data->depth != 32)
      continue;
    for (auto V = xcb_depth_visuals_iterator(D.data); V.rem; xcb_visualtype_next(&V)) {
      if (V.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
        continue;
      const bool Argb =
          V.data->red_mask == 0xFF0000 && V.data->green_mask == 0xFF00 && V.data->blue_mask == 0xFF;
      return Argb ? V.data->visual_id : 0;
    }
  }
  return 0;
}

} // namespace

bool LearnServerFacts(TServerFacts& Facts) {
  int ScreenNumber = 0;
  TConnection Connection{xcb_connect(nullptr, &ScreenNumber)};
  xcb_connection_t* C = Connection.C;
  if (xcb_connection_has_error(C))
    return false;
  const xcb_screen_t* Screen = nullptr;
  int I = 0;
  for (auto S = xcb_setup_roots_iterator(xcb_get_setup(C)); S.rem; xcb_screen_next(&S), ++I)
    if (I == ScreenNumber)
      Screen = S.data;
  if (!Screen)
    return false;
  // Earlier failures leave the caller's values alone; later ones leave Facts partly filled, so it
  // counts only when the result is true.
  Facts = {};
  Facts.Monitor = {0, 0, Screen->width_in_pixels, Screen->height_in_pixels};
  const xcb_visualid_t Visual = ArgbVisual(Screen);
  Facts.Argb = Visual != 0;

  // The first round trip: the extensions and the compositor's selection's atom; the second: what
  // RandR, RENDER and the selection's owner answer.
  xcb_prefetch_extension_data(C, &xcb_randr_id);
  if (Facts.Argb)
    xcb_prefetch_extension_data(C, &xcb_render_id);
  const std::string Cm = "_NET_WM_CM_S" + std::to_string(ScreenNumber);
  // The 0 has the server create a missing atom, so the owner question gets a valid atom and
  // answers none where no compositor ever ran.
  const auto Atom = xcb_intern_atom(C, 0, static_cast<uint16_t>(Cm.size()), Cm.c_str());
  // Waits for the prefetched answer. The result belongs to XCB's cache and must not be freed,
  // hence no Own.
  const xcb_query_extension_reply_t* Randr = xcb_get_extension_data(C, &xcb_randr_id);
  xcb_randr_get_monitors_cookie_t Monitors{};
  const bool HasRandr = Randr && Randr->present;
  if (HasRandr)
    Monitors = AskRandrMonitors(C, Screen->root);
  const xcb_query_extension_reply_t* Render =
      Facts.Argb ? xcb_get_extension_data(C, &xcb_render_id) : nullptr;
  xcb_render_query_version_cookie_t RenderVersion{};
  xcb_render_query_pict_formats_cookie_t Formats{};
  const bool HasRender = Render && Render->present;
  if (HasRender) {
    RenderVersion = xcb_render_query_version(C, 0, 11);
    Formats = xcb_render_query_pict_formats(C);
  }
  auto AtomReply = Own(xcb_intern_atom_reply(C, Atom, nullptr));
  if (!AtomReply)
    return false;
  xcb_get_selection_owner_cookie_t Owner{};
  if (Facts.Argb)
    Owner = xcb_get_selection_owner(C, AtomReply->atom);

  if (HasRandr) {
    std::vector<Platform::TRect> All;
    size_t Primary = 0;
    auto R = Own(xcb_randr_get_monitors_reply(C, Monitors, nullptr));
    if (R && MonitorsIn(R.get(), All, Primary))
      Facts.Monitor = All[Primary];
  }
  if (HasRender) {
    auto V = Own(xcb_render_query_version_reply(C, RenderVersion, nullptr));
    auto F = Own(xcb_render_query_pict_formats_reply(C, Formats, nullptr));
    // A server answering 0.11 passes, one answering 0.9 does not.
    Facts.Scales =
        V && F && (V->major_version > 0 || V->minor_version >= 10) && PictFormatOf(F.get(), Visual) != 0;
  }
  if (Facts.Argb) {
    auto R = Own(xcb_get_selection_owner_reply(C, Owner, nullptr));
    if (!R)
      return false;
    Facts.Composited = R->owner != XCB_NONE;
  }
  // A connection lost midway makes the RandR and RENDER replies null, which above looks like
  // lacking support; this check turns it into a failure.
  return !xcb_connection_has_error(C);
}

} // namespace X11
