#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TArgs = std::vector<std::string>;

// An argument list and what it reads as; Error is a part of the message, empty when none is expected.
struct TCase {
  TArgs Args;
  std::string Error;
  TLaunchOptions Want;
};

TLaunchOptions With(void (*Set)(TLaunchOptions&)) {
  TLaunchOptions O;
  Set(O);
  return O;
}

const TCase Cases[] = {
    {{}, "", {}},
    {{"app"}, "", With([](TLaunchOptions& O) { O.Command = {"app"}; })},
    {{"app", "--picture", "x", "-v"}, "", With([](TLaunchOptions& O) {
       O.Command = {"app", "--picture", "x", "-v"};
     })},
    {{"--", "--help", "a b"}, "", With([](TLaunchOptions& O) {
       O.Command = {"--help", "a b"};
     })},
    {{"--timeout", "5", "--", "--", "x"}, "", With([](TLaunchOptions& O) {
       O.TimeoutMs = 5000;
       O.Command = {"--", "x"};
     })},
    {{"--"}, "", {}},
    {{"-", "x"}, "", With([](TLaunchOptions& O) {
       O.Command = {"-", "x"};
     })},
    {{"--picture", "a.png", "--picture=b=c.png"}, "", With([](TLaunchOptions& O) { O.Picture = "b=c.png"; })},
    {{"--picture", "--no-fade"}, "", With([](TLaunchOptions& O) { O.Picture = "--no-fade"; })},
    {{"--monitor", "primary"}, "", {}},
    {{"--monitor=cursor"}, "", With([](TLaunchOptions& O) { O.Monitor = TMonitorChoice::Cursor; })},
    {{"--monitor", "2", "app"}, "", With([](TLaunchOptions& O) {
       O.Monitor = TMonitorChoice::Index;
       O.MonitorIndex = 2;
       O.Command = {"app"};
     })},
    {{"--timeout=0.5"}, "", With([](TLaunchOptions& O) { O.TimeoutMs = 500; })},
    {{"--timeout", "0"}, "", With([](TLaunchOptions& O) { O.TimeoutMs = 0; })},
    {{"--timeout", "1.25"}, "", With([](TLaunchOptions& O) { O.TimeoutMs = 1250; })},
    {{"--delay", "250", "--min-visible=1000", "--no-fade", "app", "--delay"}, "", With([](TLaunchOptions& O) {
       O.DelayMs = 250;
       O.MinVisibleMs = 1000;
       O.NoFade = true;
       O.Command = {"app", "--delay"};
     })},
    {{"--no-relay", "app"}, "", With([](TLaunchOptions& O) {
       O.NoRelay = true;
       O.Command = {"app"};
     })},
    {{"app", "--no-relay"}, "", With([](TLaunchOptions& O) {
       O.Command = {"app", "--no-relay"};
     })},
    {{"--no-relay=1"}, "--no-relay takes no value", {}},
    {{"--delay", "2147483647"}, "", With([](TLaunchOptions& O) { O.DelayMs = 2147483647; })},
    {{"--help", "--bogus"}, "unknown option '--bogus'", {}},
    {{"-h"}, "", With([](TLaunchOptions& O) { O.Help = true; })},
    {{"--version"}, "", With([](TLaunchOptions& O) { O.Version = true; })},
    // Usage errors: each names the option and what is wrong with it.
    {{"--bogus"}, "unknown option '--bogus'", {}},
    {{"--bogus=1"}, "unknown option '--bogus'", {}},
    {{"-x", "app"}, "unknown option '-x'", {}},
    {{"--pic", "a.png"}, "unknown option '--pic'", {}},
    {{"--picture"}, "--picture needs a value", {}},
    {{"--picture="}, "--picture needs a file name", {}},
    {{"--timeout"}, "--timeout needs a value", {}},
    {{"app", "--timeout"}, "", With([](TLaunchOptions& O) {
       O.Command = {"app", "--timeout"};
     })},
    {{"--timeout", "-5"}, "--timeout must not be negative (got '-5')", {}},
    {{"--timeout=-0.5"}, "--timeout must not be negative", {}},
    {{"--delay", "-1", "app"}, "--delay must not be negative (got '-1')", {}},
    {{"--min-visible=-100"}, "--min-visible must not be negative", {}},
    {{"--monitor", "-1"}, "--monitor must not be negative (got '-1')", {}},
    {{"--timeout", "abc"}, "--timeout needs a number of seconds", {}},
    {{"--timeout", "1e3"}, "--timeout needs a number of seconds", {}},
    {{"--timeout", "1.2345"}, "--timeout needs a number of seconds", {}},
    {{"--timeout", "."}, "--timeout needs a number of seconds", {}},
    {{"--timeout", "99999999"}, "--timeout is too large", {}},
    {{"--delay", "1.5"}, "--delay needs a whole number of milliseconds (got '1.5')", {}},
    {{"--delay", ""}, "--delay needs a whole number of milliseconds", {}},
    {{"--delay", "2147483648"}, "--delay is too large", {}},
    {{"--delay", "99999999999999999999999"}, "--delay is too large", {}},
    {{"--min-visible", "--no-fade"}, "--min-visible must not be negative", {}},
    {{"--monitor", "left"}, "--monitor needs primary, cursor or a monitor number from 0 (got 'left')", {}},
    {{"--monitor", "Primary"}, "--monitor needs primary, cursor", {}},
    {{"--no-fade=yes"}, "--no-fade takes no value", {}},
    // Status text and progress.
    {{"--text", "Version 2.1", "--text-area=10,250,280,20", "--progress-area", "0,0,1,1", "app"},
     "",
     With([](TLaunchOptions& O) {
       O.Text = "Version 2.1";
       O.TextArea = StatusText::TArea{10, 250, 280, 20};
       O.ProgressArea = StatusText::TArea{0, 0, 1, 1};
       O.Command = {"app"};
     })},
    {{"--text="}, "", With([](TLaunchOptions& O) { O.Text = ""; })},
    {{"--text", "--no-fade"}, "", With([](TLaunchOptions& O) { O.Text = "--no-fade"; })},
    {{"--text-color", "#FF8000", "--progress-color=#00ff7f"}, "", With([](TLaunchOptions& O) {
       O.TextColor = StatusText::TRgb{255, 128, 0};
       O.ProgressColor = StatusText::TRgb{0, 255, 127};
     })},
    {{"--font", "DejaVu Sans 12"}, "", With([](TLaunchOptions& O) {
       O.Font = StatusText::TFont{"DejaVu Sans", 12};
     })},
    {{"--font=Cantarell"}, "", With([](TLaunchOptions& O) {
       O.Font = StatusText::TFont{"Cantarell", 0};
     })},
    {{"--wait-for", "ready", "app"}, "", With([](TLaunchOptions& O) {
       O.WaitFor = TWaitFor::Ready;
       O.Command = {"app"};
     })},
    {{"--wait-for=window"}, "", {}},
    {{"--text-area", "1,2,3"}, "--text-area needs X,Y,W,H in picture pixels", {}},
    {{"--text-area", "1,2,3,4,5"}, "--text-area needs X,Y,W,H", {}},
    {{"--progress-area", "-1,2,3,4"}, "--progress-area needs X,Y,W,H", {}},
    {{"--progress-area", "1,2,0,4"}, "(got '1,2,0,4')", {}},
    {{"--text-area", "1,2,40000,4"}, "at most 32766", {}},
    {{"--text-area", "1, 2,3,4"}, "--text-area needs X,Y,W,H", {}},
    {{"--text-area", "1,,3,4"}, "--text-area needs X,Y,W,H", {}},
    {{"--text-color", "white"}, "--text-color needs a colour as #RRGGBB, such as #FFFFFF (got 'white')", {}},
    {{"--progress-color", "#fff"}, "--progress-color needs a colour as #RRGGBB", {}},
    {{"--font", "Sans 0"}, "--font: the size must be above 0 and at most 500 points (got 'Sans 0')", {}},
    {{"--font", ""}, "--font needs a family, a size or both", {}},
    {{"--wait-for", "exit"}, "--wait-for needs window or ready (got 'exit')", {}},
    {{"--text"}, "--text needs a value", {}},
    {{"--no-fade", "--notify", "ready"}, "--notify comes first", {}},
    // --notify: the line it sends.
    {{"--notify", "ready"}, "", With([](TLaunchOptions& O) { O.Notify.Line = "ready"; })},
    {{"--notify", "text", "Loading", "modules", "--no-fade"}, "", With([](TLaunchOptions& O) {
       O.Notify.Line = "text Loading modules --no-fade";
     })},
    {{"--notify", "text"}, "", With([](TLaunchOptions& O) { O.Notify.Line = "text"; })},
    {{"--notify=progress", "40"}, "", With([](TLaunchOptions& O) { O.Notify.Line = "progress 40"; })},
    {{"--notify", "progress", "-"}, "", With([](TLaunchOptions& O) { O.Notify.Line = "progress -"; })},
    {{"--notify", "progress", "100"}, "", With([](TLaunchOptions& O) { O.Notify.Line = "progress 100"; })},
    {{"--notify"}, "--notify needs text, progress or ready", {}},
    {{"--notify", "close"}, "--notify needs text, progress or ready (got 'close')", {}},
    {{"--notify", "progress", "101"}, "--notify progress needs a number from 0 to 100", {}},
    {{"--notify", "progress", "1e9"}, "--notify progress needs a number from 0 to 100", {}},
    {{"--notify", "progress"}, "--notify progress needs a number", {}},
    {{"--notify", "progress", "4", "5"}, "--notify progress needs a number", {}},
    {{"--notify", "ready", "now"}, "--notify ready takes nothing after it", {}},
    {{"--notify", "text", "two\nlines"}, "--notify text: the text must be one line", {}},
    {{"--help=1"}, "--help takes no value", {}},
};

std::string Show(const TArgs& Args) {
  std::string S;
  for (const std::string& A : Args)
    S += "[" + A + "] ";
  return S;
}

TEST(CommandLine, ReadsEachArgumentListAsExpected) {
  for (const TCase& C : Cases) {
    SCOPED_TRACE(Show(C.Args));
    TParseOutcome R = ParseCommandLine(C.Args);
    if (!C.Error.empty()) {
      EXPECT_NE(R.Error.find(C.Error), std::string::npos) << "error: " << R.Error;
      continue;
    }
    ASSERT_EQ(R.Error, "");
    const TLaunchOptions& G = R.Options;
    const TLaunchOptions& W = C.Want;
    EXPECT_EQ(G.Picture, W.Picture);
    EXPECT_EQ(G.Monitor, W.Monitor);
    EXPECT_EQ(G.MonitorIndex, W.MonitorIndex);
    EXPECT_EQ(G.TimeoutMs, W.TimeoutMs);
    EXPECT_EQ(G.DelayMs, W.DelayMs);
    EXPECT_EQ(G.MinVisibleMs, W.MinVisibleMs);
    EXPECT_EQ(G.NoFade, W.NoFade);
    EXPECT_EQ(G.NoRelay, W.NoRelay);
    EXPECT_EQ(G.Help, W.Help);
    EXPECT_EQ(G.Version, W.Version);
    EXPECT_EQ(G.Command, W.Command);
    EXPECT_EQ(G.Text, W.Text);
    EXPECT_EQ(G.TextArea, W.TextArea);
    EXPECT_EQ(G.ProgressArea, W.ProgressArea);
    EXPECT_EQ(G.TextColor, W.TextColor);
    EXPECT_EQ(G.ProgressColor, W.ProgressColor);
    EXPECT_EQ(G.Font, W.Font);
    EXPECT_EQ(G.WaitFor, W.WaitFor);
    EXPECT_EQ(G.Notify.Line, W.Notify.Line);
  }
}

TEST(CommandLine, TimeoutDefaultsToThirtySecondsOnlyWithACommand) {
  EXPECT_EQ(EffectiveTimeoutMs(ParseCommandLine({"app"}).Options), 30000);
  EXPECT_EQ(EffectiveTimeoutMs(ParseCommandLine({"--no-fade"}).Options), 0);
  EXPECT_EQ(EffectiveTimeoutMs(ParseCommandLine({"--timeout=0", "app"}).Options), 0);
  EXPECT_EQ(EffectiveTimeoutMs(ParseCommandLine({"--timeout=2"}).Options), 2000);
}

TEST(CommandLine, UsageListsEveryOption) {
  const std::string Usage = UsageText();
  for (const char* Option :
       {"--picture FILE", "--monitor", "--timeout SECONDS", "--delay MS", "--min-visible MS", "--no-fade",
        "--text TEXT", "--text-area X,Y,W,H", "--progress-area X,Y,W,H", "--text-color #RRGGBB",
        "--progress-color #RRGGBB", "--font", "--wait-for", "--notify", "--no-relay", "--help", "--version",
        "[--] [COMMAND [ARG...]]"})
    EXPECT_NE(Usage.find(Option), std::string::npos) << Option;
}

// The help says how the command's window is known and what to do when it is not, that the command
// runs without a display, and the environment, each in this system's terms: no signals on Windows.
TEST(CommandLine, UsageSpeaksOfWhatThisSystemHas) {
  const std::string Usage = UsageText();
  const struct {
    const char* Text;
    bool Present;
  } Cases[] = {
      {"top-level window of the command or of a process it started", true},
      {"--timeout", true},
      {"splash --notify", true},
      {"the command\nstill runs", true},
      {"SPLASH_DISABLE=1     (or yes, true, on)", true},
#ifdef _WIN32
      {"SPLASH_PIPE", true},
      {"SPLASH_FD", false},
      {"SIG", false},
      {"signal", false},
      {"SPLASH_CONNECT_TIMEOUT", false},
      {"_NET_WM_PID", false},
#else
      {"SPLASH_FD", true},
      {"SPLASH_PIPE", false},
      {"SIGINT, SIGTERM and SIGHUP", true},
      {"SPLASH_CONNECT_TIMEOUT=SECONDS", true},
      {"_NET_WM_PID", true},
#endif
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Usage.find(C.Text) != std::string::npos, C.Present) << C.Text;
}

TEST(CommandLine, AUsageErrorIsOneLineAndWhereTheHelpIs) {
  EXPECT_EQ(UsageErrorText("unknown option '--x'"),
            "splash: unknown option '--x'\nTry 'splash --help' for more information.\n");
}

TEST(Environment, SplashDisableTakesTheUsualTrueValuesInAnyCase) {
  const struct {
    const char* Value;
    bool Disabled;
  } Cases[] = {
      {nullptr, false}, {"", false},   {"1", true},     {"yes", true}, {"YES", true},     {"True", true},
      {"on", true},     {"oN", true},  {"0", false},    {"no", false}, {"false", false},  {"off", false},
      {"2", false},     {" 1", false}, {"yes ", false}, {"y", false},  {"enable", false},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(DisabledByEnvironment(C.Value), C.Disabled) << (C.Value ? C.Value : "(unset)");
}

} // namespace
