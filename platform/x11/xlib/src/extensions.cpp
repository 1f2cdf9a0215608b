#include "extensions.h"

#include <X11/extensions/shape.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcbext.h>
#include <sys/uio.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "display.h"

namespace X11 {

unsigned long Widen(TDisplay& D, unsigned Sequence) {
  const unsigned long Read = LastKnownRequestProcessed(D.Dpy);
  unsigned long Full = (Read & ~0xFFFFFFFFUL) | Sequence;
  if (Full < Read)
    Full += 0x100000000UL;
  return Full;
}

namespace {

// XKB's two requests are sent as they stand, on XCB: libxcb-xkb would be one more shared library
// loaded at every start for them, and Xlib's own XKB, which would send them, costs XOpenDisplay two
// round trips (OpenDisplay turns it off).
xcb_extension_t XkbExtension = {"XKEYBOARD", 0};

struct TXkbUseExtension {
  uint8_t Major = 0, Minor = 0;
  uint16_t Length = 0;
  uint16_t WantedMajor = 1, WantedMinor = 0;
};

struct TXkbPerClientFlags {
  uint8_t Major = 0, Minor = 0;
  uint16_t Length = 0;
  uint16_t DeviceSpec = 0x100; // the core keyboard
  uint16_t Pad = 0;
  uint32_t Change = 0, Value = 0, CtrlsToChange = 0, AutoCtrls = 0, AutoCtrlValues = 0;
};
static_assert(sizeof(TXkbUseExtension) == 8 && sizeof(TXkbPerClientFlags) == 28);

constexpr uint32_t DetectableAutoRepeat = 1;

// Sends Request, an extension request whose header XCB fills in, with every byte of it set; its
// answer or error goes to whoever takes the cookie, never to Xlib's handlers.
template <class TRequest>
unsigned SendAsItStands(xcb_connection_t* C, xcb_extension_t* Ext, uint8_t Minor, TRequest& Request) {
  iovec Parts[4] = {};
  Parts[2].iov_base = &Request;
  Parts[2].iov_len = sizeof Request;
  const xcb_protocol_request_t Info = {2, Ext, Minor, 0};
  return xcb_send_request(C, XCB_REQUEST_CHECKED, Parts + 2, &Info);
}

// The server takes XKB requests only from a client that announced its version first.
void AskDetectableAutoRepeat(xcb_connection_t* C) {
  TXkbUseExtension Use;
  xcb_discard_reply(C, SendAsItStands(C, &XkbExtension, 0, Use));
  TXkbPerClientFlags Flags;
  Flags.Change = Flags.Value = DetectableAutoRepeat;
  xcb_discard_reply(C, SendAsItStands(C, &XkbExtension, 21, Flags));
}

int Opcode(xcb_connection_t* C, xcb_extension_t* Ext) {
  const xcb_query_extension_reply_t* R = xcb_get_extension_data(C, Ext);
  return R && R->present ? R->major_opcode : 0;
}

} // namespace

TExtensions QueryExtensionsAndAtoms(TDisplay& D, const char* const* Names, Atom* Atoms, int Count) {
  xcb_connection_t* C = D.Xcb;
  xcb_prefetch_extension_data(C, &xcb_shape_id);
  xcb_prefetch_extension_data(C, &xcb_shm_id);
  xcb_prefetch_extension_data(C, &xcb_randr_id);
  xcb_prefetch_extension_data(C, &XkbExtension);
  std::vector<xcb_intern_atom_cookie_t> Cookies;
  for (int I = 0; I < Count; ++I)
    Cookies.push_back(xcb_intern_atom(C, 0, static_cast<uint16_t>(std::strlen(Names[I])), Names[I]));
  // The first answer waited for brings the others in with it.
  TExtensions Found;
  Found.Shape = Opcode(C, &xcb_shape_id);
  if (const xcb_query_extension_reply_t* Shm = xcb_get_extension_data(C, &xcb_shm_id); Shm && Shm->present) {
    Found.Shm = Shm->major_opcode;
    Found.ShmError = Shm->first_error;
  }
  // Asked now that MIT-SHM is known to be there; the answer comes with the atoms'.
  xcb_shm_query_version_cookie_t ShmVersion{};
  if (Found.Shm)
    ShmVersion = xcb_shm_query_version(C);
  Found.Randr = Opcode(C, &xcb_randr_id);
  // The monitors too, so that their answer comes with MIT-SHM's version, in time to centre a window.
  D.Ext.Randr = Found.Randr;
  AskMonitors(D);
  // Held keys repeat as presses only, as on Windows; nothing waits for the answer.
  if (const xcb_query_extension_reply_t* Xkb = xcb_get_extension_data(C, &XkbExtension); Xkb && Xkb->present)
    AskDetectableAutoRepeat(C);
  for (int I = 0; I < Count; ++I) {
    xcb_intern_atom_reply_t* R = xcb_intern_atom_reply(C, Cookies[I], nullptr);
    Atoms[I] = R ? R->atom : None;
    std::free(R);
  }
  if (Found.Shm) {
    xcb_shm_query_version_reply_t* R = xcb_shm_query_version_reply(C, ShmVersion, nullptr);
    Found.ShmFd = R && (R->major_version > 1 || (R->major_version == 1 && R->minor_version >= 2));
    std::free(R);
  }
  return Found;
}

xcb_randr_get_monitors_cookie_t AskRandrMonitors(xcb_connection_t* C, xcb_window_t Root) {
  // GetMonitors is RandR 1.5; the server answers by the version the client announced.
  xcb_discard_reply(C, xcb_randr_query_version(C, 1, 5).sequence);
  // With every byte of the request set: the function in libxcb-randr's archive sends uninitialised
  // bytes of its stack in the request, which valgrind reports in the program.
  xcb_randr_get_monitors_request_t Request{};
  Request.window = Root;
  Request.get_active = 1;
  return {SendAsItStands(C, &xcb_randr_id, XCB_RANDR_GET_MONITORS, Request)};
}

bool MonitorsIn(const xcb_randr_get_monitors_reply_t* R, std::vector<Platform::TRect>& Monitors,
                size_t& Primary) {
  Monitors.clear();
  Primary = 0;
  bool SawPrimary = false;
  for (auto It = xcb_randr_get_monitors_monitors_iterator(R); It.rem; xcb_randr_monitor_info_next(&It)) {
    if (It.data->primary && !SawPrimary) {
      Primary = Monitors.size();
      SawPrimary = true;
    }
    Monitors.push_back({It.data->x, It.data->y, It.data->x + It.data->width, It.data->y + It.data->height});
  }
  return !Monitors.empty();
}

void AskMonitors(TDisplay& D) {
  DropMonitorQuestion(D);
  if (!D.Ext.Randr)
    return;
  D.Monitors.Cookie = AskRandrMonitors(D.Xcb, static_cast<xcb_window_t>(D.Root));
  D.Monitors.Asked = true;
  xcb_flush(D.Xcb);
}

bool TakeMonitors(TDisplay& D, std::vector<Platform::TRect>& Monitors, size_t& Primary) {
  // The question asked with the connection is answered once; monitors may change after it.
  if (!D.Monitors.Asked)
    AskMonitors(D);
  if (!D.Monitors.Asked)
    return false;
  D.Monitors.Asked = false;
  xcb_generic_error_t* Error = nullptr;
  xcb_randr_get_monitors_reply_t* R = xcb_randr_get_monitors_reply(D.Xcb, D.Monitors.Cookie, &Error);
  // A server before RandR 1.5 refuses GetMonitors; that only means no monitor list.
  std::free(Error);
  if (!R)
    return false;
  const bool Any = MonitorsIn(R, Monitors, Primary);
  std::free(R);
  return Any;
}

bool TakeMonitor(TDisplay& D, Platform::TRect& Monitor) {
  std::vector<Platform::TRect> Monitors;
  size_t Primary = 0;
  if (!TakeMonitors(D, Monitors, Primary))
    return false;
  Monitor = Monitors[Primary];
  return true;
}

void DropMonitorQuestion(TDisplay& D) {
  if (D.Monitors.Asked)
    xcb_discard_reply(D.Xcb, D.Monitors.Cookie.sequence);
  D.Monitors.Asked = false;
}

void AskCompositor(TDisplay& D) {
  DropCompositorQuestion(D);
  D.Compositor.Cookie = xcb_get_selection_owner(D.Xcb, static_cast<xcb_atom_t>(D.NetWmCmScreen));
  D.Compositor.Asked = true;
  xcb_flush(D.Xcb);
}

bool CompositorRuns(TDisplay& D) {
  if (!D.Compositor.Asked)
    AskCompositor(D);
  void* Reply = nullptr;
  xcb_generic_error_t* Error = nullptr;
  if (D.Compositor.Known) {
    if (!xcb_poll_for_reply(D.Xcb, D.Compositor.Cookie.sequence, &Reply, &Error))
      return D.Compositor.Runs;
  } else {
    Reply = xcb_get_selection_owner_reply(D.Xcb, D.Compositor.Cookie, &Error);
  }
  D.Compositor.Asked = false;
  auto* R = static_cast<xcb_get_selection_owner_reply_t*>(Reply);
  D.Compositor.Runs = R && R->owner != XCB_NONE;
  D.Compositor.Known = true;
  std::free(Reply);
  std::free(Error);
  AskCompositor(D);
  return D.Compositor.Runs;
}

void DropCompositorQuestion(TDisplay& D) {
  if (D.Compositor.Asked)
    xcb_discard_reply(D.Xcb, D.Compositor.Cookie.sequence);
  D.Compositor.Asked = false;
}

unsigned long ShapeRectangles(TDisplay& D, Window W, int Kind, const Presenter::TShape& Rects) {
  static_assert(sizeof(Presenter::TShapeRect) == sizeof(xcb_rectangle_t));
  return Widen(D, xcb_shape_rectangles(D.Xcb, XCB_SHAPE_SO_SET, static_cast<xcb_shape_kind_t>(Kind),
                                       XCB_CLIP_ORDERING_YX_BANDED, static_cast<xcb_window_t>(W), 0, 0,
                                       static_cast<uint32_t>(Rects.size()),
                                       reinterpret_cast<const xcb_rectangle_t*>(Rects.data()))
                      .sequence);
}

unsigned long ShapeReset(TDisplay& D, Window W, int Kind) {
  return Widen(D, xcb_shape_mask(D.Xcb, XCB_SHAPE_SO_SET, static_cast<xcb_shape_kind_t>(Kind),
                                 static_cast<xcb_window_t>(W), 0, 0, XCB_NONE)
                      .sequence);
}

namespace {
// The error of a checked request goes to the caller here, never to Xlib's error handler.
bool Accepted(TDisplay& D, xcb_void_cookie_t Cookie) {
  xcb_generic_error_t* Error = xcb_request_check(D.Xcb, Cookie);
  std::free(Error);
  return !Error;
}
} // namespace

bool ShmAttach(TDisplay& D, uint32_t Segment, int ShmId) {
  return Accepted(D, xcb_shm_attach_checked(D.Xcb, Segment, static_cast<uint32_t>(ShmId), 1));
}

bool ShmAttachFd(TDisplay& D, uint32_t Segment, int Fd) {
  return Accepted(D, xcb_shm_attach_fd_checked(D.Xcb, Segment, Fd, 1));
}

unsigned long ShmDetach(TDisplay& D, uint32_t Segment) {
  return Widen(D, xcb_shm_detach(D.Xcb, Segment).sequence);
}

unsigned long ShmPutImage(TDisplay& D, Drawable To, GC Gc, uint32_t Segment, int Width, int Height,
                          bool Completion) {
  const auto W = static_cast<uint16_t>(Width), H = static_cast<uint16_t>(Height);
  return Widen(D, xcb_shm_put_image(D.Xcb, static_cast<xcb_drawable_t>(To),
                                    static_cast<xcb_gcontext_t>(XGContextFromGC(Gc)), W, H, 0, 0, W, H, 0, 0,
                                    static_cast<uint8_t>(D.Depth), XCB_IMAGE_FORMAT_Z_PIXMAP, Completion,
                                    Segment, 0)
                      .sequence);
}

unsigned long CopyArea(TDisplay& D, Drawable From, Drawable To, GC Gc, int Width, int Height) {
  return Widen(D, xcb_copy_area(D.Xcb, static_cast<xcb_drawable_t>(From), static_cast<xcb_drawable_t>(To),
                                static_cast<xcb_gcontext_t>(XGContextFromGC(Gc)), 0, 0, 0, 0,
                                static_cast<uint16_t>(Width), static_cast<uint16_t>(Height))
                      .sequence);
}

unsigned long SetBackgroundPixmap(TDisplay& D, Window W, Pixmap P) {
  const uint32_t Value = static_cast<uint32_t>(P);
  return Widen(
      D,
      xcb_change_window_attributes(D.Xcb, static_cast<xcb_window_t>(W), XCB_CW_BACK_PIXMAP, &Value).sequence);
}

} // namespace X11
