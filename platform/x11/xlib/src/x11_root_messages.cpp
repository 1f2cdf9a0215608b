#include "x11_root_messages.h"

#include <X11/Xlib-xcb.h>

#include <cstring>

#include "display.h"

namespace X11 {

void TRootMessages::Start(TDisplay& D, const std::string& Type, const std::string& BeginType,
                          std::function<void(const Platform::TXMessagePiece&)> Piece) {
  Tag(D, "XInternAtom");
  FType = XInternAtom(D.Dpy, Type.c_str(), False);
  FBegin = XInternAtom(D.Dpy, BeginType.c_str(), False);
  XWindowAttributes A{};
  Tag(D, "XGetWindowAttributes");
  XGetWindowAttributes(D.Dpy, D.Root, &A);
  if (!(A.your_event_mask & PropertyChangeMask)) {
    Tag(D, "XSelectInput");
    XSelectInput(D.Dpy, D.Root, A.your_event_mask | PropertyChangeMask);
    FAddedMask = true;
  }
  Check(D, "XSelectInput");
  FPiece = std::move(Piece);
}

void TRootMessages::Stop(TDisplay* D) {
  FPiece = nullptr;
  if (!D || !FAddedMask || xcb_connection_has_error(D->Xcb))
    return;
  FAddedMask = false;
  XWindowAttributes A{};
  Tag(*D, "XGetWindowAttributes");
  if (XGetWindowAttributes(D->Dpy, D->Root, &A)) {
    Tag(*D, "XSelectInput");
    XSelectInput(D->Dpy, D->Root, A.your_event_mask & ~PropertyChangeMask);
  }
  XFlush(D->Dpy);
}

bool TRootMessages::Take(const XEvent& E) {
  if (E.type != ClientMessage || E.xclient.format != 8 || !FPiece ||
      (E.xclient.message_type != FType && E.xclient.message_type != FBegin))
    return false;
  Platform::TXMessagePiece P;
  P.Sender = E.xclient.window;
  P.First = E.xclient.message_type == FBegin;
  std::memcpy(P.Bytes, E.xclient.data.b, sizeof P.Bytes);
  // The receiver may stop watching from here.
  auto Piece = FPiece;
  Piece(P);
  return true;
}

bool TRootMessages::Send(TDisplay& D, const std::string& Type, const std::string& BeginType,
                         const std::vector<Platform::TXMessagePiece>& Pieces) {
  // A connection lost already is told about once, where it was lost.
  if (xcb_connection_has_error(D.Xcb))
    return false;
  const Atom TypeAtom = XInternAtom(D.Dpy, Type.c_str(), False);
  const Atom BeginAtom = XInternAtom(D.Dpy, BeginType.c_str(), False);
  // Receivers put a message together by the window it names: one only this message names.
  XSetWindowAttributes A{};
  A.override_redirect = True;
  Tag(D, "XCreateWindow");
  Window W =
      XCreateWindow(D.Dpy, D.Root, -100, -100, 1, 1, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect, &A);
  Tag(D, "XSendEvent");
  for (size_t I = 0; I < Pieces.size(); ++I) {
    XEvent E{};
    E.xclient.type = ClientMessage;
    E.xclient.display = D.Dpy;
    E.xclient.window = W;
    E.xclient.message_type = I == 0 ? BeginAtom : TypeAtom;
    E.xclient.format = 8;
    std::memcpy(E.xclient.data.b, Pieces[I].Bytes, sizeof Pieces[I].Bytes);
    XSendEvent(D.Dpy, D.Root, False, PropertyChangeMask, &E);
  }
  Tag(D, "XDestroyWindow");
  XDestroyWindow(D.Dpy, W);
  return Sync(D).empty();
}

} // namespace X11
