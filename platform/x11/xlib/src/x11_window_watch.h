// Other programs' top-level windows as they are mapped, seen through the root window.
#pragma once
#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "client_pids.h"

namespace X11 {

struct TDisplay;

class TWindowWatch {
public:
  // Starts looking: each window shown on the root now, and from now on each one mapped, is offered
  // to IsWanted by the process it belongs to (WindowOwner: the server's word where it has one, else
  // _NET_WM_PID; for a window manager's frame, the client's in it), until Found is called once.
  // What is asked about a window goes out at once and its answers are taken when they are in,
  // never waited for on the way.
  void Start(TDisplay& D, std::function<bool(int Pid)> IsWanted, std::function<void()> Found);
  // Takes E when it is news of another program's window the watch wants, or the watch's own
  // marker; false for any other event.
  bool Take(TDisplay& D, const XEvent& E);

private:
  // The questions about one window, by the sequences of their answers (0: not asked).
  struct TQuestion {
    Window W = 0;
    int Depth = 0;      // levels of a frame's children still to look into
    unsigned Batch = 0; // the marker behind which all the answers come
    unsigned Attributes = 0, Pid = 0, Machine = 0, Owner = 0, Tree = 0;
  };
  void Look(TDisplay& D, Window W, int Depth, bool Select);
  void Mark(TDisplay& D);
  void Answer(TDisplay& D, unsigned Batch);
  bool Settle(TDisplay& D, const TQuestion& Q);
  void Drop(TDisplay& D, const TQuestion& Q);
  // Ends the watch, forgetting what is still asked; returns Found, for the caller to call.
  std::function<void()> Finish(TDisplay& D);
  bool Ours(const TDisplay& D, Window W) const;

  std::function<bool(int Pid)> FIsWanted;
  std::function<void()> FFound;
  TClientPids FOwners;
  std::string FHost;
  Window FMarker = 0;
  unsigned FBatch = 0;
  std::vector<TQuestion> FQuestions; // in the order asked
};

} // namespace X11
