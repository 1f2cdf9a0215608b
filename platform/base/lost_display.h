// What becomes of the program when its display is lost for good (the server ends, the connection
// breaks, or it never answers): the window system's library lets no caller go on from there, so
// the process ends where the loss is found. What a launch still owes its command is done first.
// Linux only: Windows has no display to lose.
#pragma once

namespace Platform {

// Ends the process; called from a signal handler too, so it may do only what such a handler may.
using TDisplayLostHandler = void (*)();
void SetDisplayLostHandler(TDisplayLostHandler Handler);
// Writes Length bytes of Message to standard error, then ends the process through the handler, or
// with status 1 when none is set. Async-signal-safe as long as the handler is.
[[noreturn]] void DisplayLost(const char* Message, unsigned long Length);

// A program that may have no more use for a display that is still opening (a launch whose command
// has ended): once Fd is readable, Over says whether it has none.
void SetOpeningWatch(int Fd, bool (*Over)());
// Asked now and then while the program waits for its display to open; false without a watch.
bool OpeningNoLongerWanted();

} // namespace Platform
