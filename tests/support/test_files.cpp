#include "test_files.h"

#include <fstream>
#include <sstream>

namespace TestFiles {

std::string ReadText(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

std::string ProgramDescription() {
  return ReadText(PROGRAM_DESCRIPTION);
}

std::vector<TExpectedCase> ReadExpectedCases(const std::string& Folder) {
  std::vector<TExpectedCase> Cases;
  std::ifstream In(Folder + "/expected.txt");
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.empty() || Line[0] == '#')
      continue;
    const size_t Tab = Line.find('\t');
    if (Tab == std::string::npos)
      continue;
    Cases.push_back({Line.substr(0, Tab), Line.substr(Tab + 1)});
  }
  return Cases;
}

} // namespace TestFiles
