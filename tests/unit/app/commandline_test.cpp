#include "commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TCase {
  std::vector<std::string> Args;
  std::string Line;
};

// Each line is what CommandLineToArgvW splits back into Args.
const TCase Cases[] = {
    {{"app.exe"}, "app.exe"},
    {{"app.exe", "a", "b"}, "app.exe a b"},
    {{"C:\\Program Files\\App\\app.exe", "x"}, "\"C:\\Program Files\\App\\app.exe\" x"},
    {{"app", "two words"}, "app \"two words\""},
    {{"app", ""}, "app \"\""},
    {{"app", "", ""}, "app \"\" \"\""},
    {{"app", "tab\there"}, "app \"tab\there\""},
    {{"app", "say \"hi\""}, "app \"say \\\"hi\\\"\""},
    {{"app", "\""}, "app \"\\\"\""},
    {{"app", "a\\b"}, "app a\\b"},
    {{"app", "a\\\\b c"}, "app \"a\\\\b c\""},
    {{"app", "dir\\"}, "app dir\\"},
    {{"app", "dir with space\\"}, "app \"dir with space\\\\\""},
    {{"app", "a\\\"b"}, "app \"a\\\\\\\"b\""},
    {{"app", "x\\\\\""}, "app \"x\\\\\\\\\\\"\""},
    {{"app", "\\\\server\\share"}, "app \\\\server\\share"},
    {{"app", "ünï cödé"}, "app \"ünï cödé\""},
};

TEST(WindowsQuoting, JoinsArgumentsSoTheRuntimeSplitsThemBack) {
  for (const TCase& C : Cases)
    EXPECT_EQ(QuoteWindowsCommandLine(C.Args), C.Line);
}

} // namespace
