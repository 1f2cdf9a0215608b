// SHAPE, MIT-SHM and RandR through XCB's libraries on Xlib's own connection (XKB's requests as they stand):
// several requests in flight at once, their answers collected later by cookie, so that start-up waits for the
// server once for everything it asks.
#pragma once
#include <X11/Xlib.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "backend.h"
#include "presenter.h"

namespace X11 {

struct TDisplay;

// What OpenDisplay learns of the extensions. Opcode 0: the server lacks the extension.
struct TExtensions {
  int Shape = 0;
  int Shm = 0, ShmError = 0;
  bool ShmFd = false; // MIT-SHM 1.2: segments passed as file descriptors
  int Randr = 0;
};

// The monitors question, asked without waiting.
struct TMonitorQuestion {
  bool Asked = false;
  xcb_randr_get_monitors_cookie_t Cookie{};
};

// Whether a compositing manager owns the screen's _NET_WM_CM_Sn, asked without waiting.
struct TCompositorQuestion {
  bool Asked = false;
  xcb_get_selection_owner_cookie_t Cookie{};
  bool Known = false; // an answer was taken, and it was Runs
  bool Runs = false;
};

// Sends the extension queries and the atom lookups and waits once for all the answers; then asks
// XKB for detectable auto-repeat, MIT-SHM for its version and RandR for the monitors (AskMonitors),
// and waits once more, for MIT-SHM's answer. Names[I] is interned into Atoms[I].
TExtensions QueryExtensionsAndAtoms(TDisplay& D, const char* const* Names, Atom* Atoms, int Count);

// On any connection to a server with RandR: asks (1.5) for the active monitors of Root's screen,
// without waiting; MonitorsIn reads the answer: every monitor in the server's order, and which of
// them is the primary one (else the first); false when it lists none.
xcb_randr_get_monitors_cookie_t AskRandrMonitors(xcb_connection_t* C, xcb_window_t Root);
bool MonitorsIn(const xcb_randr_get_monitors_reply_t* R, std::vector<Platform::TRect>& Monitors,
                size_t& Primary);
// Asks RandR (1.5) for the monitors without waiting; TakeMonitor collects the answer.
void AskMonitors(TDisplay& D);
// The primary monitor (else the first) from AskMonitors' answer, waiting for it if it is not in
// yet (asking first when the last answer was taken already); false without RandR 1.5 or when it
// lists no monitor.
bool TakeMonitor(TDisplay& D, Platform::TRect& Monitor);
// Every monitor of the same answer in the server's order, and which of them is the primary one
// (else the first); false as for TakeMonitor.
bool TakeMonitors(TDisplay& D, std::vector<Platform::TRect>& Monitors, size_t& Primary);
// Forgets a pending question (the connection is closing).
void DropMonitorQuestion(TDisplay& D);

// Asks whether a compositing manager runs, without waiting (after the atoms are known).
void AskCompositor(TDisplay& D);
// The answer to the question asked last, and the question asked again for the next call; while
// that answer is not in yet, the one before stands (only the first is waited for, asking first if
// none is pending): a compositor that comes or goes is seen a call or so late, and no call waits a
// round trip behind what the server is busy with, not even one right after the last.
bool CompositorRuns(TDisplay& D);
// Forgets a pending question (the connection is closing).
void DropCompositorQuestion(TDisplay& D);

// The full serial of a request XCB just sent, from the low 32 bits its cookie carries.
unsigned long Widen(TDisplay& D, unsigned Sequence);

// The requests below return their serial, for Tag.

// SHAPE: Kind (ShapeBounding or ShapeInput) set to Rects, or back to the whole window.
unsigned long ShapeRectangles(TDisplay& D, Window W, int Kind, const Presenter::TShape& Rects);
unsigned long ShapeReset(TDisplay& D, Window W, int Kind);

// MIT-SHM. The completion event after a put (when asked for) tells that the server is done
// reading the segment: Xlib drops the event, and reading it moves its count of handled requests
// past the put.
// The attaches wait for the server's answer: false when it refused (a server elsewhere, a relay
// in between that passes no descriptors), and nothing is then attached.
bool ShmAttach(TDisplay& D, uint32_t Segment, int ShmId);
// Hands Fd (a memory file) to the server, which maps it; the call closes Fd.
bool ShmAttachFd(TDisplay& D, uint32_t Segment, int Fd);
unsigned long ShmDetach(TDisplay& D, uint32_t Segment);
unsigned long ShmPutImage(TDisplay& D, Drawable To, GC Gc, uint32_t Segment, int Width, int Height,
                          bool Completion);

// Core requests of the layered push, on the same footing as the extension requests around them.
unsigned long CopyArea(TDisplay& D, Drawable From, Drawable To, GC Gc, int Width, int Height);
unsigned long SetBackgroundPixmap(TDisplay& D, Window W, Pixmap P);

} // namespace X11
