// Windows hands a program one command line, which the C runtime splits again into arguments.
#pragma once
#include <string>
#include <vector>

// Args joined so that the C runtime's rules (CommandLineToArgvW) split them back into the same
// list: quoted where empty or holding white space or quotes, with backslashes before a quote doubled.
std::string QuoteWindowsCommandLine(const std::vector<std::string>& Args);
