#include "options.h"

#include <cctype>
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

const TOptionInfo Known[] = {{"--picture", TKind::Value},
                             {"--monitor", TKind::Value},
                             {"--timeout", TKind::Value},
                             {"--delay", TKind::Value},
                             {"--min-visible", TKind::Value},
                             {"--no-fade", TKind::Flag},
                             {"--no-relay", TKind::Flag},
                             {"--text", TKind::Value},
                             {"--text-area", TKind::Value},
                             {"--progress-area", TKind::Value},
                             {"--text-color", TKind::Value},
                             {"--progress-color", TKind::Value},
                             {"--font", TKind::Value},
                             {"--wait-for", TKind::Value},
                             {"--help", TKind::Flag},
                             {"--version", TKind::Flag},
                             {"-h", TKind::Flag}};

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

// X,Y,W,H in picture pixels: X and Y from 0, W and H from 1, none above the longest window side.
std::string ReadArea(const std::string& Option, const std::string& Text,
                     std::optional<StatusText::TArea>* Out) {
  int V[4];
  size_t From = 0;
  for (int I = 0; I < 4; ++I) {
    size_t To = I < 3 ? Text.find(',', From) : Text.size();
    if (To == std::string::npos || !AllDigits(Text, From, To) || To - From > 5 ||
        (V[I] = std::atoi(Text.substr(From, To - From).c_str())) > 32766 || (I >= 2 && V[I] == 0))
      return Option + " needs X,Y,W,H in picture pixels (X, Y from 0; W, H from 1; at most 32766), such as " +
             "10,260,280,20 (got '" + Text + "')";
    From = To + 1;
  }
  *Out = StatusText::TArea{V[0], V[1], V[2], V[3]};
  return {};
}

std::string ReadColor(const std::string& Option, const std::string& Text,
                      std::optional<StatusText::TRgb>* Out) {
  StatusText::TRgb C;
  if (!StatusText::ParseColor(Text, &C))
    return Option + " needs a colour as #RRGGBB, such as #FFFFFF (got '" + Text + "')";
  *Out = C;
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
  if (Name == "--text") {
    O->Text = Value;
    return {};
  }
  if (Name == "--text-area")
    return ReadArea(Name, Value, &O->TextArea);
  if (Name == "--progress-area")
    return ReadArea(Name, Value, &O->ProgressArea);
  if (Name == "--text-color")
    return ReadColor(Name, Value, &O->TextColor);
  if (Name == "--progress-color")
    return ReadColor(Name, Value, &O->ProgressColor);
  if (Name == "--font") {
    StatusText::TFont F;
    if (std::string E = StatusText::ParseFont(Value, &F); !E.empty())
      return E + " (got '" + Value + "')";
    O->Font = F;
    return {};
  }
  if (Name == "--wait-for") {
    if (Value == "window")
      O->WaitFor = TWaitFor::Window;
    else if (Value == "ready")
      O->WaitFor = TWaitFor::Ready;
    else
      return "--wait-for needs window or ready (got '" + Value + "')";
    return {};
  }
  if (Name == "--no-fade")
    O->NoFade = true;
  else if (Name == "--no-relay")
    O->NoRelay = true;
  else if (Name == "--help" || Name == "-h")
    O->Help = true;
  else if (Name == "--version")
    O->Version = true;
  return {};
}

// --notify KIND [ARG...]: the line it sends, or the usage error.
std::string ReadNotify(const std::vector<std::string>& Args, TNotify* Out) {
  if (Args.size() < 2)
    return "--notify needs text, progress or ready";
  const std::string& Kind = Args[1];
  if (Kind == "text") {
    std::string Line = "text";
    for (size_t I = 2; I < Args.size(); ++I)
      Line += " " + Args[I];
    if (Line.find_first_of("\r\n") != std::string::npos)
      return "--notify text: the text must be one line";
    Out->Line = Line;
    return {};
  }
  if (Kind == "progress") {
    const std::string N = Args.size() == 3 ? Args[2] : "";
    if (Args.size() != 3 ||
        !(N == "-" || (AllDigits(N, 0, N.size()) && N.size() <= 3 && std::atoi(N.c_str()) <= 100)))
      return "--notify progress needs a number from 0 to 100, or - to hide the bar";
    Out->Line = "progress " + N;
    return {};
  }
  if (Kind == "ready") {
    if (Args.size() != 2)
      return "--notify ready takes nothing after it";
    Out->Line = "ready";
    return {};
  }
  return "--notify needs text, progress or ready (got '" + Kind + "')";
}

} // namespace

TParseOutcome ParseCommandLine(const std::vector<std::string>& Args) {
  TParseOutcome R;
  // A program talking to the splash it runs under; nothing else goes with it.
  if (!Args.empty() && (Args[0] == "--notify" || Args[0].rfind("--notify=", 0) == 0)) {
    std::vector<std::string> A = Args;
    if (A[0].size() > 8) {
      A.insert(A.begin() + 1, A[0].substr(9));
      A[0] = "--notify";
    }
    R.Error = ReadNotify(A, &R.Options.Notify);
    return R;
  }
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
    if (Name == "--notify") {
      R.Error = "--notify comes first, with nothing before it";
      return R;
    }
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
         "  --no-relay           on Wayland, let the command talk to the compositor directly (its\n"
         "                       Wayland windows then do not close the splash)\n"
         "  --text TEXT          show TEXT on the picture from the start\n"
         "  --text-area X,Y,W,H  where the text goes, in picture pixels (default: a band at the bottom)\n"
         "  --progress-area X,Y,W,H  where the progress bar goes (default: a thin bar under the text)\n"
         "  --text-color #RRGGBB, --progress-color #RRGGBB  their colours (default #FFFFFF)\n"
         "  --font \"FAMILY SIZE\"  the text's font and size in points (default: the system's)\n"
         "  --wait-for WHAT      window (the default): close at the command's first window or its\n"
         "                       ready line; ready: only at its ready line (or its end, the timeout)\n"
         "  --help               show this help and exit\n"
         "  --version            show the version and exit\n"
         "\n"
         "A click on the picture, Enter or Escape close the splash at any time.\n"
         "\n"
         "The command's window is a top-level window of the command or of a process it started,\n"
#ifdef _WIN32
         "shown on the screen. A command that hands its work to a program already running, or to a\n"
         "service, shows no window of its own: the splash then stays until the command ends or the\n"
         "timeout. Give a shorter --timeout, or have the command tell the splash it is ready (below).\n"
#else
         "known by the _NET_WM_PID property its toolkit sets. A command whose windows carry none, or\n"
         "that hands its work to a program already running (or to a service, a container, another\n"
         "host), shows no window the splash knows: the splash then stays until the command ends or the\n"
         "timeout. Give a shorter --timeout, or have the command tell the splash it is ready (below).\n"
#endif
         "Where no splash can be shown (no display, or a display that does not answer), the command\n"
         "still runs, without one.\n"
         "\n"
#ifdef _WIN32
         "Exit status: the command's, 127 when it is not found, 126 when it cannot run, 2 for a usage\n"
         "error; 0 without a command.\n"
#else
         "Exit status: the command's (128+N when signal N ended it; SIGINT, SIGTERM and SIGHUP are\n"
         "passed on to it), 127 when it is not found, 126 when it cannot run, 2 for a usage error; 0\n"
         "without a command.\n"
#endif
         "\n"
         "Environment:\n"
         "  SPLASH_DISABLE=1     (or yes, true, on) run the command without a splash\n"
#ifndef _WIN32
         "  SPLASH_CONNECT_TIMEOUT=SECONDS  give up on an X server that accepts the connection but\n"
         "                       does not answer after this long (default 10)\n"
         "  SPLASH_NO_RELAY=1    (or yes, true, on) the same as --no-relay\n"
#endif
         "\n"
#ifdef _WIN32
         "The command talks to the splash by lines written to the pipe SPLASH_PIPE names:\n"
#else
         "The command talks to the splash by lines written to the descriptor SPLASH_FD names:\n"
#endif
         "\"text MESSAGE\", \"progress N\" (0-100, or - to hide the bar), \"ready\". Or from any program:\n"
         "  splash --notify text MESSAGE | progress N | ready\n"
         "which does nothing, and exits 0, when not run under a splash.\n";
}

std::string UsageErrorText(const std::string& Error) {
  return "splash: " + Error + "\nTry 'splash --help' for more information.\n";
}

bool DisabledByEnvironment(const char* Value) {
  if (!Value)
    return false;
  std::string V(Value);
  for (char& C : V)
    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return V == "1" || V == "yes" || V == "true" || V == "on";
}

std::string VersionText() {
  return "splash " SPLASH_VERSION "\n";
}
