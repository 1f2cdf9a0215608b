// Reading a description into the program's form, and what a failed read said.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Unit1.h"
#include "reader.h"
#include "test_files.h"

namespace BadInput {

using TestFiles::ProgramDescription;

// Reads Text into a fresh form that is destroyed again before returning. The message of the
// EReadError the read raised, or nothing when it succeeded; any other exception escapes.
std::optional<std::string> ReadError(const std::string& Text);

} // namespace BadInput
