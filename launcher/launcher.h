// The program run from its command line: the splash, and the command it announces.
#pragma once
#include <string>
#include <vector>

// Runs the program for Args (what follows the program's name) and returns its exit status.
int RunLauncher(const std::vector<std::string>& Args);
