// The program's own form description, as the build generated it.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

inline std::string ProgramDescription() {
  std::ifstream In(PROGRAM_DESCRIPTION, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}
