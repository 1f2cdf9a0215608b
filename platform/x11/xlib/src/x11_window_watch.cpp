// Other programs' windows, matched to a process as the root window's substructure changes. The
// questions about a window go out through XCB, and a ClientMessage the server sends back to a window
// of the watch's own follows each lot: answers come in order, so when the marker arrives among the
// events every answer before it is in, and none is waited for.
#include "x11_window_watch.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "display.h"
#include "window_owner.h"
#include "xwindow.h"

namespace X11 {
namespace {

struct TFree {
  void operator()(void* P) const { std::free(P); }
};
template <class T> using TReply = std::unique_ptr<T, TFree>;

// The answer to the question Sequence, by Take (xcb_..._reply); null when it was an error (the window
// gone meanwhile).
template <class T, class Cookie>
TReply<T> Reply(xcb_connection_t* C, T* (*Take)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                unsigned Sequence) {
  xcb_generic_error_t* Error = nullptr;
  TReply<T> R(Take(C, Cookie{Sequence}, &Error));
  std::free(Error);
  return R;
}

std::string ThisHost() {
  char Name[HOST_NAME_MAX + 1] = {};
  if (gethostname(Name, sizeof Name - 1) != 0)
    return {};
  return Name;
}

} // namespace

bool TWindowWatch::Ours(const TDisplay& D, Window W) const {
  return W == FMarker ||
         std::any_of(D.Windows.begin(), D.Windows.end(), [&](const TXWindow* X) { return X->XId() == W; });
}

void TWindowWatch::Start(TDisplay& D, std::function<bool(int Pid)> IsWanted, std::function<void()> Found) {
  FIsWanted = std::move(IsWanted);
  FFound = std::move(Found);
  FHost = ThisHost();
  xcb_connection_t* C = D.Xcb;
  FOwners.Prepare(C);
  XWindowAttributes A{};
  Tag(D, "XGetWindowAttributes");
  XGetWindowAttributes(D.Dpy, D.Root, &A);
  Tag(D, "XSelectInput");
  XSelectInput(D.Dpy, D.Root, A.your_event_mask | SubstructureNotifyMask);
  Tag(D, "XCreateWindow");
  XSetWindowAttributes Plain{};
  FMarker = XCreateWindow(D.Dpy, D.Root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &Plain);
  // The windows shown before the watch began count too: listed once the maps are seen, so that
  // none falls between; the list comes in with Check's answer.
  const xcb_query_tree_cookie_t Shown = xcb_query_tree(C, static_cast<xcb_window_t>(D.Root));
  Check(D, "XSelectInput");
  FOwners.Available(C);
  if (auto Tree = Reply(C, xcb_query_tree_reply, Shown.sequence)) {
    const xcb_window_t* Children = xcb_query_tree_children(Tree.get());
    for (int I = 0, N = xcb_query_tree_children_length(Tree.get()); I < N; ++I)
      if (!Ours(D, Children[I]))
        FQuestions.push_back({Children[I], 3, FBatch, xcb_get_window_attributes(C, Children[I]).sequence});
  }
  Mark(D);
}

// Asks what tells W's owner; Depth levels of its children are looked into when W is no one's.
void TWindowWatch::Look(TDisplay& D, Window W, int Depth, bool Select) {
  if (Ours(D, W))
    return;
  xcb_connection_t* C = D.Xcb;
  const auto X = static_cast<xcb_window_t>(W);
  // Before the property is read: a _NET_WM_PID set just after the map is seen in any case.
  if (Select) {
    const uint32_t Mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_discard_reply(C, xcb_change_window_attributes_checked(C, X, XCB_CW_EVENT_MASK, &Mask).sequence);
  }
  TQuestion Q{W, Depth, FBatch};
  Q.Pid = xcb_get_property(C, 0, X, static_cast<xcb_atom_t>(D.NetWmPid), XCB_ATOM_CARDINAL, 0, 1).sequence;
  Q.Machine =
      xcb_get_property(C, 0, X, XCB_ATOM_WM_CLIENT_MACHINE, XCB_GET_PROPERTY_TYPE_ANY, 0, 64).sequence;
  Q.Owner = FOwners.Ask(C, X);
  if (Depth > 0)
    Q.Tree = xcb_query_tree(C, X).sequence;
  FQuestions.push_back(Q);
}

// Ends the lot of questions asked since the last marker with one.
void TWindowWatch::Mark(TDisplay& D) {
  if (FQuestions.empty() || FQuestions.back().Batch != FBatch)
    return;
  xcb_client_message_event_t M{};
  M.response_type = XCB_CLIENT_MESSAGE;
  M.format = 32;
  M.window = static_cast<xcb_window_t>(FMarker);
  M.type = XCB_ATOM_INTEGER;
  M.data.data32[0] = FBatch++;
  // No event mask: the event goes to the window's maker, this program.
  xcb_send_event(D.Xcb, 0, M.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&M));
  xcb_flush(D.Xcb);
}

void TWindowWatch::Answer(TDisplay& D, unsigned Batch) {
  const auto Due = std::find_if(FQuestions.begin(), FQuestions.end(),
                                [&](const TQuestion& Q) { return static_cast<int>(Q.Batch - Batch) > 0; });
  std::vector<TQuestion> Now(FQuestions.begin(), Due);
  FQuestions.erase(FQuestions.begin(), Due);
  std::function<void()> Found;
  for (const TQuestion& Q : Now) {
    if (!FIsWanted) {
      Drop(D, Q);
    } else if (Q.Attributes) {
      auto A = Reply(D.Xcb, xcb_get_window_attributes_reply, Q.Attributes);
      if (A && A->map_state == XCB_MAP_STATE_VIEWABLE)
        Look(D, Q.W, Q.Depth, true);
    } else if (Settle(D, Q)) {
      Found = Finish(D);
    }
  }
  Mark(D);
  // Last: what it sets going may close the window this connection serves.
  if (Found)
    Found();
}

// Takes the answers about Q's window: true when its owner is wanted; else its children are looked
// into when it carries no _NET_WM_PID (a window manager's frame).
bool TWindowWatch::Settle(TDisplay& D, const TQuestion& Q) {
  xcb_connection_t* C = D.Xcb;
  TWindowClaims Claims;
  if (auto P = Reply(C, xcb_get_property_reply, Q.Pid);
      P && P->type == XCB_ATOM_CARDINAL && P->format == 32 && xcb_get_property_value_length(P.get()) == 4)
    Claims.PropertyPid = static_cast<int>(*static_cast<const uint32_t*>(xcb_get_property_value(P.get())));
  auto M = Reply(C, xcb_get_property_reply, Q.Machine);
  if (M && M->format == 8) {
    std::string_view Name(static_cast<const char*>(xcb_get_property_value(M.get())),
                          static_cast<size_t>(xcb_get_property_value_length(M.get())));
    Claims.Machine = Name.substr(0, Name.find('\0'));
  }
  Claims.ServerPid = FOwners.Take(C, Q.Owner);
  auto Tree = Q.Tree ? Reply(C, xcb_query_tree_reply, Q.Tree) : nullptr;
  if (const int Pid = WindowOwner(Claims, FHost); Pid > 0 && FIsWanted(Pid))
    return true;
  if (Tree && Claims.PropertyPid <= 0) {
    const xcb_window_t* Children = xcb_query_tree_children(Tree.get());
    for (int I = 0, N = xcb_query_tree_children_length(Tree.get()); I < N; ++I)
      Look(D, Children[I], Q.Depth - 1, true);
  }
  return false;
}

void TWindowWatch::Drop(TDisplay& D, const TQuestion& Q) {
  for (unsigned S : {Q.Attributes, Q.Pid, Q.Machine, Q.Owner, Q.Tree})
    if (S)
      xcb_discard_reply(D.Xcb, S);
}

std::function<void()> TWindowWatch::Finish(TDisplay& D) {
  auto Found = std::move(FFound);
  FIsWanted = nullptr;
  FFound = nullptr;
  for (const TQuestion& Q : FQuestions)
    Drop(D, Q);
  FQuestions.clear();
  return Found;
}

bool TWindowWatch::Take(TDisplay& D, const XEvent& E) {
  if (E.type == ClientMessage && FMarker && E.xclient.window == FMarker) {
    Answer(D, static_cast<unsigned>(E.xclient.data.l[0]));
    return true;
  }
  if (E.type == PropertyNotify && E.xproperty.atom == D.NetWmPid && E.xproperty.state == PropertyNewValue &&
      !Ours(D, E.xproperty.window)) {
    if (FIsWanted) {
      Look(D, E.xproperty.window, 0, false);
      Mark(D);
    }
    return true;
  }
  if (E.type != MapNotify || E.xmap.event != D.Root)
    return false;
  if (FIsWanted) {
    Look(D, E.xmap.window, 3, true);
    Mark(D);
  }
  return true;
}

} // namespace X11
