#include "client_pids.h"

#include <xcb/res.h>

#include <cstdlib>

namespace X11 {
namespace {

// Asks for the pid of the one client that owns Window, in the library's own layout of a client and
// the kinds of id wanted (deduced from Query, so that no layout is copied here).
template <typename TClient>
unsigned AskOne(xcb_res_query_client_ids_cookie_t (*Query)(xcb_connection_t*, uint32_t, const TClient*),
                xcb_connection_t* C, uint32_t Window) {
  const TClient Client{Window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  return Query(C, 1, &Client).sequence;
}

} // namespace

void TClientPids::Prepare(xcb_connection_t* C) {
  if (FAsked)
    return;
  FAsked = true;
  xcb_prefetch_extension_data(C, &xcb_res_id);
}

bool TClientPids::Available(xcb_connection_t* C) {
  if (!FAsked)
    Prepare(C);
  if (!FAvailable) {
    const xcb_query_extension_reply_t* R = xcb_get_extension_data(C, &xcb_res_id);
    FAvailable = R && R->present;
  }
  return FAvailable;
}

unsigned TClientPids::Ask(xcb_connection_t* C, uint32_t Window) {
  if (!Available(C))
    return 0;
  return AskOne(xcb_res_query_client_ids, C, Window);
}

int TClientPids::Take(xcb_connection_t* C, unsigned Sequence) {
  if (!Sequence)
    return 0;
  xcb_generic_error_t* Error = nullptr;
  xcb_res_query_client_ids_reply_t* R = xcb_res_query_client_ids_reply(C, {Sequence}, &Error);
  // A server before 1.2 refuses the request: that only means no pid from it.
  std::free(Error);
  if (!R)
    return 0;
  int Pid = 0;
  // Asked for the pid alone, the server answers with pids alone: one 32-bit value each.
  for (auto It = xcb_res_query_client_ids_ids_iterator(R); It.rem && !Pid; xcb_res_client_id_value_next(&It))
    if (xcb_res_client_id_value_value_length(It.data) == 1)
      Pid = static_cast<int>(*xcb_res_client_id_value_value(It.data));
  std::free(R);
  return Pid;
}

} // namespace X11
