// Xlibint.h's request macros refer to the connection as dpy.
#include "wire.h"

#include <X11/Xlibint.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XKBproto.h>
#include <X11/extensions/randrproto.h>
#include <X11/extensions/shm.h>
#include <X11/extensions/shapeproto.h>
#include <X11/extensions/shmproto.h>

#include <cstring>

#include "display.h"

namespace X11 {
namespace {

// Sends QueryExtension for Name; returns its sequence number.
unsigned long AskExtension(Display* dpy, const char* Name) {
  const auto Length = static_cast<long>(std::strlen(Name));
  xQueryExtensionReq* req;
  GetReq(QueryExtension, req);
  req->nbytes = static_cast<CARD16>(Length);
  req->length = static_cast<CARD16>(req->length + ((Length + 3) >> 2));
  Data(dpy, Name, Length);
  return dpy->request;
}

struct TBatch {
  unsigned long Shape = 0, Shm = 0, Randr = 0, Xkb = 0;
  TExtensions Found;
};

// Takes the answers to the batch's own requests as Xlib reads them; errors among them (there
// should be none) are taken too, leaving the extension absent.
Bool TakeBatchReply(Display* dpy, xReply* Rep, char* Buf, int Len, XPointer Data) {
  auto& B = *reinterpret_cast<TBatch*>(Data);
  const unsigned long Seq = LastKnownRequestProcessed(dpy);
  if (Seq != B.Shape && Seq != B.Shm && Seq != B.Randr && Seq != B.Xkb)
    return False;
  if (Rep->generic.type == X_Error)
    return True;
  xQueryExtensionReply R;
  if (Seq == B.Xkb) {
    _XGetAsyncReply(dpy, reinterpret_cast<char*>(&R), Rep, Buf, Len, 0, True);
    return True;
  }
  std::memcpy(&R, _XGetAsyncReply(dpy, reinterpret_cast<char*>(&R), Rep, Buf, Len, 0, True), sizeof R);
  if (!R.present)
    return True;
  if (Seq == B.Shape)
    B.Found.Shape = R.major_opcode;
  if (Seq == B.Randr)
    B.Found.Randr = R.major_opcode;
  if (Seq == B.Shm) {
    B.Found.Shm = R.major_opcode;
    B.Found.ShmEvent = R.first_event;
    B.Found.ShmError = R.first_error;
  }
  return True;
}

// The monitors question: one per process, like the connection.
struct TMonitorQuestion {
  Display* Dpy = nullptr;
  _XAsyncHandler Handler{};
  unsigned long Version = 0, Monitors = 0;
  bool Queued = false, Answered = false, Found = false;
  Platform::TRect Rect;
};
TMonitorQuestion Question;

void Dequeue(TMonitorQuestion& Q) {
  if (!Q.Queued)
    return;
  Display* dpy = Q.Dpy;
  DeqAsyncHandler(dpy, &Q.Handler);
  Q.Queued = false;
}

Bool TakeMonitors(Display* dpy, xReply* Rep, char* Buf, int Len, XPointer Data) {
  auto& Q = *reinterpret_cast<TMonitorQuestion*>(Data);
  const unsigned long Seq = LastKnownRequestProcessed(dpy);
  if (Seq != Q.Version && Seq != Q.Monitors)
    return False;
  // A server before RandR 1.5 refuses GetMonitors; that only means no monitor list.
  if (Rep->generic.type == X_Error) {
    if (Seq == Q.Monitors)
      Q.Answered = true;
    return True;
  }
  xRRGetMonitorsReply R;
  if (Seq == Q.Version) {
    _XGetAsyncReply(dpy, reinterpret_cast<char*>(&R), Rep, Buf, Len, 0, True);
    return True;
  }
  std::memcpy(&R, _XGetAsyncReply(dpy, reinterpret_cast<char*>(&R), Rep, Buf, Len, 0, False), sizeof R);
  const int Bytes = static_cast<int>(R.length << 2);
  std::vector<char> Body(static_cast<size_t>(Bytes));
  _XGetAsyncData(dpy, Body.data(), Buf, Len, sz_xRRGetMonitorsReply, Bytes, Bytes);
  Q.Answered = true;
  size_t At = 0;
  const xRRMonitorInfo* Pick = nullptr;
  xRRMonitorInfo M;
  for (CARD32 I = 0; I < R.nmonitors && At + sz_xRRMonitorInfo <= Body.size(); ++I) {
    xRRMonitorInfo Info;
    std::memcpy(&Info, Body.data() + At, sz_xRRMonitorInfo);
    At += sz_xRRMonitorInfo + 4u * Info.noutput;
    if (!Pick || (Info.primary && !M.primary)) {
      M = Info;
      Pick = &M;
    }
  }
  if (Pick) {
    Q.Found = true;
    Q.Rect = {M.x, M.y, M.x + M.width, M.y + M.height};
  }
  return True;
}

// The event has done its work by being read.
Bool DropEvent(Display*, XEvent*, xEvent*) {
  return False;
}

} // namespace

TExtensions QueryServer(TDisplay& D, const char* const* Names, Atom* Atoms, int Count) {
  Display* dpy = D.Dpy;
  TBatch B;
  _XAsyncHandler Handler{dpy->async_handlers, TakeBatchReply, reinterpret_cast<XPointer>(&B)};
  dpy->async_handlers = &Handler;
  B.Shape = AskExtension(dpy, "SHAPE");
  B.Shm = AskExtension(dpy, "MIT-SHM");
  B.Randr = AskExtension(dpy, "RANDR");
  // Held keys repeat as presses only, as on Windows. XOpenDisplay has set XKB up already, so
  // asking for its opcode costs nothing.
  int Xkb = 0, Event = 0, Error = 0, Major = XkbMajorVersion, Minor = XkbMinorVersion;
  if (XkbQueryExtension(dpy, &Xkb, &Event, &Error, &Major, &Minor)) {
    xkbPerClientFlagsReq* req;
    GetReq(kbPerClientFlags, req);
    req->reqType = static_cast<CARD8>(Xkb);
    req->xkbReqType = X_kbPerClientFlags;
    req->deviceSpec = XkbUseCoreKbd;
    req->change = XkbPCF_DetectableAutoRepeatMask;
    req->value = XkbPCF_DetectableAutoRepeatMask;
    req->ctrlsToChange = req->autoCtrls = req->autoCtrlValues = 0;
    B.Xkb = dpy->request;
  }
  // Its wait for the last atom brings in every answer above.
  XInternAtoms(dpy, const_cast<char**>(Names), Count, False, Atoms);
  DeqAsyncHandler(dpy, &Handler);
  return B.Found;
}

void AskMonitors(TDisplay& D) {
  TMonitorQuestion& Q = Question;
  Dequeue(Q);
  Q = {};
  if (!D.Ext.Randr)
    return;
  Display* dpy = D.Dpy;
  Q.Dpy = dpy;
  Q.Handler = {dpy->async_handlers, TakeMonitors, reinterpret_cast<XPointer>(&Q)};
  dpy->async_handlers = &Q.Handler;
  Q.Queued = true;
  xRRQueryVersionReq* Version;
  GetReq(RRQueryVersion, Version);
  Version->reqType = static_cast<CARD8>(D.Ext.Randr);
  Version->randrReqType = X_RRQueryVersion;
  Version->majorVersion = 1;
  Version->minorVersion = 5;
  Q.Version = dpy->request;
  xRRGetMonitorsReq* req;
  GetReq(RRGetMonitors, req);
  req->reqType = static_cast<CARD8>(D.Ext.Randr);
  req->randrReqType = X_RRGetMonitors;
  req->window = static_cast<CARD32>(D.Root);
  req->get_active = True;
  Q.Monitors = dpy->request;
  XFlush(dpy);
}

bool TakeMonitor(TDisplay& D, Platform::TRect& Monitor) {
  TMonitorQuestion& Q = Question;
  // The question asked with the connection is answered once; monitors may change after it.
  if (!Q.Queued || Q.Dpy != D.Dpy)
    AskMonitors(D);
  if (!Q.Queued)
    return false;
  // Usually in already: read without waiting first (XFlush reads too).
  if (!Q.Answered)
    XFlush(D.Dpy);
  if (!Q.Answered)
    XSync(D.Dpy, False);
  Dequeue(Q);
  if (!Q.Found)
    return false;
  Monitor = Q.Rect;
  return true;
}

void DropMonitorQuestion(TDisplay& D) {
  if (Question.Dpy == D.Dpy)
    Dequeue(Question);
}

void ShapeRectangles(TDisplay& D, Window W, int Kind, const std::vector<XRectangle>& Rects) {
  Display* dpy = D.Dpy;
  xShapeRectanglesReq* req;
  GetReq(ShapeRectangles, req);
  req->reqType = static_cast<CARD8>(D.Ext.Shape);
  req->shapeReqType = X_ShapeRectangles;
  req->op = ShapeSet;
  req->destKind = static_cast<CARD8>(Kind);
  req->ordering = YXBanded;
  req->dest = static_cast<CARD32>(W);
  req->xOff = req->yOff = 0;
  // An XRectangle is laid out as the protocol's: two words each.
  long Words = static_cast<long>(Rects.size()) * 2;
  SetReqLen(req, Words, Words);
  // An empty shape is a request with no rectangles; Data16 must not copy from an empty vector's null data.
  if (!Rects.empty())
    Data16(dpy, reinterpret_cast<const short*>(Rects.data()), Words * 4);
}

void ShapeReset(TDisplay& D, Window W, int Kind) {
  Display* dpy = D.Dpy;
  xShapeMaskReq* req;
  GetReq(ShapeMask, req);
  req->reqType = static_cast<CARD8>(D.Ext.Shape);
  req->shapeReqType = X_ShapeMask;
  req->op = ShapeSet;
  req->destKind = static_cast<CARD8>(Kind);
  req->dest = static_cast<CARD32>(W);
  req->xOff = req->yOff = 0;
  req->src = None;
}

void ShmAttach(TDisplay& D, XID Segment, int ShmId) {
  Display* dpy = D.Dpy;
  xShmAttachReq* req;
  GetReq(ShmAttach, req);
  req->reqType = static_cast<CARD8>(D.Ext.Shm);
  req->shmReqType = X_ShmAttach;
  req->shmseg = static_cast<CARD32>(Segment);
  req->shmid = static_cast<CARD32>(ShmId);
  req->readOnly = True;
}

void ShmDetach(TDisplay& D, XID Segment) {
  Display* dpy = D.Dpy;
  xShmDetachReq* req;
  GetReq(ShmDetach, req);
  req->reqType = static_cast<CARD8>(D.Ext.Shm);
  req->shmReqType = X_ShmDetach;
  req->shmseg = static_cast<CARD32>(Segment);
}

void ShmPutImage(TDisplay& D, Drawable To, GC Gc, XID Segment, int Width, int Height, bool Completion) {
  Display* dpy = D.Dpy;
  FlushGC(dpy, Gc);
  xShmPutImageReq* req;
  GetReq(ShmPutImage, req);
  req->reqType = static_cast<CARD8>(D.Ext.Shm);
  req->shmReqType = X_ShmPutImage;
  req->drawable = static_cast<CARD32>(To);
  req->gc = static_cast<CARD32>(XGContextFromGC(Gc));
  req->totalWidth = req->srcWidth = static_cast<CARD16>(Width);
  req->totalHeight = req->srcHeight = static_cast<CARD16>(Height);
  req->srcX = req->srcY = 0;
  req->dstX = req->dstY = 0;
  req->depth = static_cast<CARD8>(D.Depth);
  req->format = ZPixmap;
  req->sendEvent = Completion;
  req->shmseg = static_cast<CARD32>(Segment);
  req->offset = 0;
}

void DropShmCompletions(TDisplay& D) {
  XESetWireToEvent(D.Dpy, D.Ext.ShmEvent + ShmCompletion, DropEvent);
}

} // namespace X11
