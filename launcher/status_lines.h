// The status channel's line protocol: UTF-8, one command a line ("text MESSAGE", "text",
// "progress N", "progress -", "ready"), read from bytes as they come.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace Launcher {

// Longest line taken; the rest of a longer one is dropped with it.
constexpr size_t MaxStatusLine = 64 * 1024;

struct TStatusHandlers {
  std::function<void(const std::string& Text)> Text; // empty: clear
  std::function<void(int Percent)> Progress;         // -1: hide the bar
  std::function<void()> Ready;
  std::function<void(const std::string& Warning)> Warn; // once per kind of bad line
};

class TStatusLines {
public:
  explicit TStatusLines(TStatusHandlers Handlers) : Handlers(std::move(Handlers)) {}
  // Takes the next bytes read from the channel; complete lines are acted on at once.
  void Feed(const char* Data, size_t Size);

private:
  void Line(std::string Line);
  void Warn(unsigned Kind, const std::string& Text);

  TStatusHandlers Handlers;
  std::string Pending;
  bool Dropping = false; // inside a line too long to take, until its end
  unsigned Warned = 0;   // the kinds of bad line already reported
};

} // namespace Launcher
