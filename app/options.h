// The program's command line: what to show, where, for how long, and which command it announces.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "statustext.h"

enum class TMonitorChoice { Primary, Cursor, Index };

// What closes the splash for the command: its first window or its "ready" line (Window), or only
// the "ready" line (Ready); the command's end and the timeout always do.
enum class TWaitFor { Window, Ready };

// splash --notify KIND [ARG]: one line for the splash the caller runs under.
struct TNotify {
  std::string Line; // the line to send, without its newline; empty: not --notify
};

struct TLaunchOptions {
  std::string Picture; // empty: the picture the form description carries
  TMonitorChoice Monitor = TMonitorChoice::Primary;
  int MonitorIndex = 0;
  // Milliseconds; negative until given, then the default applies (30 s with a command, none without).
  long long TimeoutMs = -1;
  long long DelayMs = 0;
  long long MinVisibleMs = 0;
  bool NoFade = false;
  bool NoRelay = false;            // the command talks to the Wayland compositor directly
  std::optional<std::string> Text; // --text: shown from the start
  std::optional<StatusText::TArea> TextArea, ProgressArea; // picture pixels; unset: the defaults
  std::optional<StatusText::TRgb> TextColor, ProgressColor;
  std::optional<StatusText::TFont> Font;
  TWaitFor WaitFor = TWaitFor::Window;
  TNotify Notify;
  bool Help = false;
  bool Version = false;
  std::vector<std::string> Command; // program and its arguments; empty: no command
};

struct TParseOutcome {
  TLaunchOptions Options;
  std::string Error; // empty when the arguments were understood
};

// Reads the arguments that follow the program's name. Options come before the command; "--" ends
// them; "--opt value" and "--opt=value" are the same.
TParseOutcome ParseCommandLine(const std::vector<std::string>& Args);

// The timeout that applies: the one given, else 30 s with a command and none (0) without.
long long EffectiveTimeoutMs(const TLaunchOptions& Options);

// The usage line and the options, as --help prints them.
std::string UsageText();
// What a usage error prints: the error on one line, then where the help is.
std::string UsageErrorText(const std::string& Error);
// Whether SPLASH_DISABLE's value (null when unset) turns the splash off: 1, yes, true or on, in
// any case.
bool DisabledByEnvironment(const char* Value);
std::string VersionText();
