#include "commandline.h"

namespace {

void AppendQuoted(std::string& Out, const std::string& Arg) {
  if (!Arg.empty() && Arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    Out += Arg;
    return;
  }
  Out += '"';
  size_t Backslashes = 0;
  for (char C : Arg) {
    if (C == '\\') {
      ++Backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them: then each one needs its pair.
    if (C == '"')
      Out.append(2 * Backslashes + 1, '\\');
    else
      Out.append(Backslashes, '\\');
    Backslashes = 0;
    Out += C;
  }
  // The closing quote follows, so trailing backslashes are doubled.
  Out.append(2 * Backslashes, '\\');
  Out += '"';
}

} // namespace

std::string QuoteWindowsCommandLine(const std::vector<std::string>& Args) {
  std::string Out;
  for (size_t I = 0; I < Args.size(); ++I) {
    if (I)
      Out += ' ';
    AppendQuoted(Out, Args[I]);
  }
  return Out;
}
