// The few SHAPE, MIT-SHM, RandR and XKB requests the backend makes, written straight into Xlib's
// request buffer. The client libraries for those extensions (libXext, libXrandr) each ask the
// server about their extension on first use, one blocking round trip at a time, and cost their
// loading and relocation at start-up; here the questions all go out together and the answers
// are collected in one wait.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "backend.h"

namespace X11 {

struct TDisplay;

// What Connection() learns in its one round trip. Opcode 0: the server lacks the extension.
struct TExtensions {
  int Shape = 0;
  int Shm = 0, ShmEvent = 0, ShmError = 0;
  int Randr = 0;
};

// Sends the extension queries, XKB's detectable auto-repeat and the atom lookups, and waits once
// for all the answers. Names[I] is interned into Atoms[I].
TExtensions QueryServer(TDisplay& D, const char* const* Names, Atom* Atoms, int Count);

// Asks RandR (1.5) for the monitors without waiting; TakeMonitor collects the answer.
void AskMonitors(TDisplay& D);
// The primary monitor (else the first) from AskMonitors' answer, waiting for it if it is not in
// yet (asking first when the last answer was taken already); false without RandR 1.5 or when it
// lists no monitor.
bool TakeMonitor(TDisplay& D, Platform::TRect& Monitor);
// Forgets a pending question (the connection is closing).
void DropMonitorQuestion(TDisplay& D);

// SHAPE: Kind ShapeBounding or ShapeInput set to Rects (YX-banded), or back to the whole window.
void ShapeRectangles(TDisplay& D, Window W, int Kind, const std::vector<XRectangle>& Rects);
void ShapeReset(TDisplay& D, Window W, int Kind);

// MIT-SHM. The completion event after a put (when asked for) tells that the server is done
// reading the segment: reading it moves Xlib's count of handled requests past the put.
void ShmAttach(TDisplay& D, XID Segment, int ShmId);
void ShmDetach(TDisplay& D, XID Segment);
void ShmPutImage(TDisplay& D, Drawable To, GC Gc, XID Segment, int Width, int Height, bool Completion);
// Has Xlib drop the completion events once read.
void DropShmCompletions(TDisplay& D);

} // namespace X11
