// Every file in tests/data/description/bad (descriptions cut short, nested too deep, with numbers
// out of range or stray bytes) must fail to read into the program's form with the message
// expected.txt gives it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "bad_input.h"

namespace {

const std::string Folder = BAD_DESCRIPTIONS;

TEST(BadDescriptionFiles, EachFailsWithItsMessage) {
  const std::vector<TestFiles::TExpectedCase> Cases = TestFiles::ReadExpectedCases(Folder);
  ASSERT_FALSE(Cases.empty()) << "no expected.txt in " << Folder;
  for (const TestFiles::TExpectedCase& C : Cases) {
    SCOPED_TRACE(C.File);
    ASSERT_TRUE(std::filesystem::exists(Folder + "/" + C.File));
    std::optional<std::string> Error = BadInput::ReadError(TestFiles::ReadText(Folder + "/" + C.File));
    ASSERT_TRUE(Error.has_value()) << "read without an error";
    EXPECT_NE(Error->find(C.Expected), std::string::npos) << *Error;
  }
}

// A file added to the folder without a line in the table would silently go untested.
TEST(BadDescriptionFiles, EveryFileIsInTheTable) {
  std::set<std::string> Listed;
  for (const TestFiles::TExpectedCase& C : TestFiles::ReadExpectedCases(Folder))
    Listed.insert(C.File);
  for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
    if (Entry.path().filename() != "expected.txt") {
      EXPECT_TRUE(Listed.count(Entry.path().filename().string())) << Entry.path();
    }
  }
}

} // namespace
