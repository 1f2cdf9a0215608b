// Text for the user outside any window, and the program's arguments.
#include <cstdio>

#include "backend.h"

namespace Platform {

void WriteText(const std::string& Text, bool IsError) {
  std::FILE* F = IsError ? stderr : stdout;
  std::fputs(Text.c_str(), F);
  std::fflush(F);
}

std::vector<std::string> CommandLineArguments(int Argc, char** Argv) {
  return std::vector<std::string>(Argv + (Argc > 0 ? 1 : 0), Argv + Argc);
}

bool AnimationsWanted() {
  return true;
}

} // namespace Platform
