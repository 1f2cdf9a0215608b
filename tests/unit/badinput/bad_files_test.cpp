// Every file in tests/data/description/bad (inputs that once broke the reader, kept so they stay
// fixed) must fail to read into the program's form with the message expected.txt gives it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "bad_input.h"

namespace {

const std::string Folder = BAD_DESCRIPTIONS;

struct TCase {
  std::string File, Message;
};

std::vector<TCase> ReadTable() {
  std::vector<TCase> Cases;
  std::ifstream In(Folder + "/expected.txt");
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.empty() || Line[0] == '#')
      continue;
    size_t Tab = Line.find('\t');
    if (Tab == std::string::npos)
      continue;
    Cases.push_back({Line.substr(0, Tab), Line.substr(Tab + 1)});
  }
  return Cases;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

TEST(BadDescriptionFiles, EachFailsWithItsMessage) {
  for (const TCase& C : ReadTable()) {
    SCOPED_TRACE(C.File);
    ASSERT_TRUE(std::filesystem::exists(Folder + "/" + C.File));
    std::optional<std::string> Error = BadInput::ReadError(ReadFile(Folder + "/" + C.File));
    ASSERT_TRUE(Error.has_value()) << "read without an error";
    EXPECT_NE(Error->find(C.Message), std::string::npos) << *Error;
  }
}

// A file added to the folder without a line in the table would silently go untested.
TEST(BadDescriptionFiles, EveryFileIsInTheTable) {
  std::set<std::string> Listed;
  for (const TCase& C : ReadTable())
    Listed.insert(C.File);
  for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
    if (Entry.path().filename() != "expected.txt") {
      EXPECT_TRUE(Listed.count(Entry.path().filename().string())) << Entry.path();
    }
  }
}

} // namespace
