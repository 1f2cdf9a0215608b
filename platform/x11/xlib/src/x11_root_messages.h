// "X messages" on the root window: text in ClientMessages of format 8, 20 bytes each, as freedesktop
// startup notification broadcasts it; taken from the event stream, and sent from a window of our own.
#pragma once
#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "backend.h"

namespace X11 {

struct TDisplay;

class TRootMessages {
public:
  // Starts taking the messages of these types broadcast on the root, selecting PropertyChangeMask
  // there (what they are sent with) unless it is selected already.
  void Start(TDisplay& D, const std::string& Type, const std::string& BeginType,
             std::function<void(const Platform::TXMessagePiece&)> Piece);
  // Stops, and leaves the root's events as they were: a program that keeps its connection while it
  // waits, reading nothing, is not sent every change of the root's properties.
  void Stop(TDisplay* D);
  // Takes E when it is a piece of a message watched; false for any other event.
  bool Take(const XEvent& E);
  // One message from a window made for it and destroyed after; false when the server refused.
  static bool Send(TDisplay& D, const std::string& Type, const std::string& BeginType,
                   const std::vector<Platform::TXMessagePiece>& Pieces);

private:
  Atom FType = None, FBegin = None;
  bool FAddedMask = false;
  std::function<void(const Platform::TXMessagePiece&)> FPiece;
};

} // namespace X11
