#include "options.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Longest wait the timers take (about 24 days of milliseconds).
constexpr long long MaxMs = 2147483647;

enum class TKind { Flag, Value };

struct TOptionInfo {
  const char* Name;
  TKind Kind;
};

const TOptionInfo Known[] = {
    {"--picture", TKind::Value}, {"--monitor", TKind::Value},     {"--timeout", TKind::Value},
    {"--delay", TKind::Value},   {"--min-visible", TKind::Value}, {"--no-fade", TKind::Flag},
    {"--help", TKind::Flag},     {"--version", TKind::Flag},      {"-h", TKind::Flag}};

const TOptionInfo* Find(const std::string& Name) {
  for (const TOptionInfo& O : Known)
    if (Name == O.Name)
      return &O;
  return nullptr;
}

bool AllDigits(const std::string& S, size_t From, size_t To) {
  if (From >= To)
    return false;
  for (size_t I = From; I < To; ++I)
    if (S[I] < '0' || S[I] > '9')
      return false;
  return true;
}

// A whole number of milliseconds, 0 to MaxMs.
std::string ReadMs(const std::string& Option, const std::string& Text, long long* Out) {
  if (!Text.empty() && Text[0] == '-')
    return Option + " must not be negative (got '" + Text + "')";
  if (!AllDigits(Text, 0, Text.size()))
    return Option + " needs a whole number of milliseconds (got '" + Text + "')";
  errno = 0;
  unsigned long long V = std::strtoull(Text.c_str(), nullptr, 10);
  if (errno == ERANGE || V > static_cast<unsigned long long>(MaxMs))
    return Option + " is too large (at most " + std::to_string(MaxMs) + " milliseconds)";
  *Out = static_cast<long long>(V);
  return {};
}

// Seconds with up to three decimals ("2", "0.5"), 0 to MaxMs / 1000.
std::string ReadSeconds(const std::string& Option, const std::string& Text, long long* OutMs) {
  if (!Text.empty() && Text[0] == '-')
    return Option + " must not be negative (got '" + Text + "')";
  size_t Dot = Text.find('.');
  size_t IntEnd = Dot == std::string::npos ? Text.size() : Dot;
  bool Ok =
      AllDigits(Text, 0, IntEnd) &&
      (Dot == std::string::npos || (AllDigits(Text, Dot + 1, Text.size()) && Text.size() - Dot - 1 <= 3));
  if (!Ok)
    return Option + " needs a number of seconds such as 5 or 0.5 (got '" + Text + "')";
  if (IntEnd > 7)
    return Option + " is too large (at most " + std::to_string(MaxMs / 1000) + " seconds)";
  long long Ms = std::strtoll(Text.substr(0, IntEnd).c_str(), nullptr, 10) * 1000;
  if (Dot != std::string::npos) {
    std::string Frac = Text.substr(Dot + 1);
    Frac.resize(3, '0');
    Ms += std::strtoll(Frac.c_str(), nullptr, 10);
  }
  if (Ms > MaxMs)
    return Option + " is too large (at most " + std::to_string(MaxMs / 1000) + " seconds)";
  *OutMs = Ms;
  return {};
}

std::string ReadMonitor(const std::string& Text, TLaunchOptions* O) {
  if (Text == "primary") {
    O->Monitor = TMonitorChoice::Primary;
    return {};
  }
  if (Text == "cursor") {
    O->Monitor = TMonitorChoice::Cursor;
    return {};
  }
  if (!Text.empty() && Text[0] == '-')
    return "--monitor must not be negative (got '" + Text + "')";
  if (!AllDigits(Text, 0, Text.size()) || Text.size() > 4)
    return "--monitor needs primary, cursor or a monitor number from 0 (got '" + Text + "')";
  O->Monitor = TMonitorChoice::Index;
  O->MonitorIndex = std::atoi(Text.c_str());
  return {};
}

std::string Apply(const std::string& Name, const std::string& Value, TLaunchOptions* O) {
  if (Name == "--picture") {
    if (Value.empty())
      return "--picture needs a file name";
    O->Picture = Value;
    return {};
  }
  if (Name == "--monitor")
    return ReadMonitor(Value, O);
  if (Name == "--timeout")
    return ReadSeconds(Name, Value, &O->TimeoutMs);
  if (Name == "--delay")
    return ReadMs(Name, Value, &O->DelayMs);
  if (Name == "--min-visible")
    return ReadMs(Name, Value, &O->MinVisibleMs);
  if (Name == "--no-fade")
    O->NoFade = true;
  else if (Name == "--help" || Name == "-h")
    O->Help = true;
  else if (Name == "--version")
    O->Version = true;
  return {};
}

} // namespace

TParseOutcome ParseCommandLine(const std::vector<std::string>& Args) {
  TParseOutcome R;
  size_t I = 0;
  for (; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    if (A == "--") {
      ++I;
      break;
    }
    // The first argument that is no option starts the command ("-" alone is a name too).
    if (A.size() < 2 || A[0] != '-')
      break;
    size_t Eq = A.rfind("--", 0) == 0 ? A.find('=') : std::string::npos;
    std::string Name = Eq == std::string::npos ? A : A.substr(0, Eq);
    const TOptionInfo* Info = Find(Name);
    if (!Info) {
      R.Error = "unknown option '" + Name + "'";
      return R;
    }
    std::string Value;
    if (Info->Kind == TKind::Flag) {
      if (Eq != std::string::npos) {
        R.Error = Name + " takes no value";
        return R;
      }
    } else if (Eq != std::string::npos) {
      Value = A.substr(Eq + 1);
    } else if (I + 1 < Args.size()) {
      Value = Args[++I];
    } else {
      R.Error = Name + " needs a value";
      return R;
    }
    R.Error = Apply(Name, Value, &R.Options);
    if (!R.Error.empty())
      return R;
  }
  R.Options.Command.assign(Args.begin() + static_cast<std::ptrdiff_t>(I), Args.end());
  return R;
}

long long EffectiveTimeoutMs(const TLaunchOptions& Options) {
  if (Options.TimeoutMs >= 0)
    return Options.TimeoutMs;
  return Options.Command.empty() ? 0 : 30000;
}

std::string UsageText() {
  return "Usage: splash [OPTION...] [--] [COMMAND [ARG...]]\n"
         "Shows the splash picture. With a COMMAND, starts it and closes the splash when the command's\n"
         "first window appears, when it exits, or at the timeout; then exits with the command's status.\n"
         "\n"
         "  --picture FILE       show this PNG file instead of the built-in picture\n"
         "  --monitor WHICH      primary (the default), cursor (the one under the mouse pointer),\n"
         "                       or a monitor number from 0\n"
         "  --timeout SECONDS    close after this long at most (default 30 with a command; 0: no limit)\n"
         "  --delay MS           show only if the command has shown no window after MS milliseconds\n"
         "  --min-visible MS     once shown, stay at least MS milliseconds\n"
         "  --no-fade            appear and disappear at once\n"
         "  --help               show this help and exit\n"
         "  --version            show the version and exit\n"
         "\n"
         "A click on the picture, Enter or Escape close the splash at any time.\n"
         "Exit status: the command's (128+N when signal N ended it), 127 when it is not found, 126 when\n"
         "it cannot run, 2 for a usage error; 0 without a command.\n"
         "SPLASH_DISABLE=1 in the environment runs the command without a splash.\n";
}

std::string VersionText() {
  return "splash " SPLASH_VERSION "\n";
}
