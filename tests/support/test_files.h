// Files the tests read: the program's own form description and the tables of expected failures.
#pragma once
#include <string>
#include <vector>

namespace TestFiles {

// The whole file, bytes as they are; empty when it can't be read.
std::string ReadText(const std::string& Path);

// The program's own description as the build generated it (its picture embedded).
std::string ProgramDescription();

// One line of a folder's expected.txt: a file of the folder and what reading it must give (a
// message, or an error code's name).
struct TExpectedCase {
  std::string File, Expected;
};
// The lines of Folder/expected.txt ("file<TAB>expected"; empty lines and lines starting with # skipped).
std::vector<TExpectedCase> ReadExpectedCases(const std::string& Folder);

} // namespace TestFiles
