// The process behind another client's window, as the X server knows it (X-Resource 1.2's client
// ids).
#pragma once
#include <xcb/xcb.h>

#include <cstdint>

namespace X11 {

class TClientPids {
public:
  // Asks the server for the extension without waiting.
  void Prepare(xcb_connection_t* C);
  // Whether the server can be asked (waiting for the extension's answer if it is not in yet): false
  // without the extension.
  bool Available(xcb_connection_t* C);
  // Asks for the pid of the client that made Window; returns the question's sequence, 0 when the
  // server can't be asked.
  unsigned Ask(xcb_connection_t* C, uint32_t Window);
  // The pid in the answer to the question Sequence (waiting for it if it is not in yet); 0 when the
  // server gave none (a remote client, a server before X-Resource 1.2, a client gone).
  int Take(xcb_connection_t* C, unsigned Sequence);

private:
  bool FAsked = false;
  bool FAvailable = false;
};

} // namespace X11
