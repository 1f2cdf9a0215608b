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
    EXPECT_EQ(G.Help, W.Help);
    EXPECT_EQ(G.Version, W.Version);
    EXPECT_EQ(G.Command, W.Command);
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
        "--help", "--version", "[--] [COMMAND [ARG...]]"})
    EXPECT_NE(Usage.find(Option), std::string::npos) << Option;
}

} // namespace
