#include "status_lines.h"

#include <cstring>

namespace Launcher {
namespace {

enum : unsigned { UnknownKind = 1, BadProgress = 2, BadReady = 4, TooLong = 8 };

// A bad line as shown in a warning: its start, without what a terminal would act on.
std::string Quoted(const std::string& Line) {
  std::string Q;
  for (char C : Line.substr(0, 40))
    Q += static_cast<unsigned char>(C) < 0x20 || C == 0x7F ? '?' : C;
  return "'" + Q + (Line.size() > 40 ? "...'" : "'");
}

} // namespace

void TStatusLines::Feed(const char* Data, size_t Size) {
  while (Size > 0) {
    const char* End = static_cast<const char*>(std::memchr(Data, '\n', Size));
    const size_t Take = End ? static_cast<size_t>(End - Data) : Size;
    if (!Dropping) {
      if (Pending.size() + Take > MaxStatusLine) {
        Dropping = true;
        Pending.clear();
        Warn(TooLong, "ignoring status lines longer than " + std::to_string(MaxStatusLine) + " bytes");
      } else {
        Pending.append(Data, Take);
      }
    }
    if (!End)
      return;
    if (!Dropping)
      Line(std::move(Pending));
    Pending.clear();
    Dropping = false;
    Data = End + 1;
    Size -= Take + 1;
  }
}

void TStatusLines::Line(std::string L) {
  if (!L.empty() && L.back() == '\r')
    L.pop_back();
  const size_t Space = L.find(' ');
  const std::string Word = L.substr(0, Space);
  std::string Arg = Space == std::string::npos ? std::string() : L.substr(Space + 1);
  if (Word == "text") {
    if (Handlers.Text)
      Handlers.Text(Arg);
    return;
  }
  const size_t ArgEnd = Arg.find_last_not_of(' ');
  Arg = ArgEnd == std::string::npos ? std::string() : Arg.substr(0, ArgEnd + 1);
  if (Word == "progress") {
    int Percent = -1;
    bool Ok = Arg == "-";
    if (!Ok && !Arg.empty() && Arg.size() <= 3 && Arg.find_first_not_of("0123456789") == std::string::npos) {
      Percent = std::stoi(Arg);
      Ok = Percent <= 100;
    }
    if (!Ok)
      Warn(BadProgress,
           "ignoring progress lines whose value is not 0 to 100 or - (first: " + Quoted(L) + ")");
    else if (Handlers.Progress)
      Handlers.Progress(Percent);
    return;
  }
  if (Word == "ready") {
    if (!Arg.empty())
      Warn(BadReady, "ignoring ready lines with more after the word (first: " + Quoted(L) + ")");
    else if (Handlers.Ready)
      Handlers.Ready();
    return;
  }
  if (L.empty())
    return; // an empty line says nothing, wrongly or not
  Warn(UnknownKind, "ignoring status lines that are not text, progress or ready (first: " + Quoted(L) + ")");
}

void TStatusLines::Warn(unsigned Kind, const std::string& Text) {
  if (Warned & Kind)
    return;
  Warned |= Kind;
  if (Handlers.Warn)
    Handlers.Warn(Text);
}

} // namespace Launcher
