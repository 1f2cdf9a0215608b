#include "bad_input.h"

#include <fstream>
#include <sstream>

namespace BadInput {

std::string ProgramDescription() {
  std::ifstream In(PROGRAM_DESCRIPTION, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

std::optional<std::string> ReadError(const std::string& Text) {
  TForm1::RegisterClasses();
  auto Form = std::make_unique<TForm1>(nullptr);
  try {
    TReader::ReadRoot(Form.get(), Text);
  } catch (const EReadError& E) {
    return std::string(E.what());
  }
  return std::nullopt;
}

} // namespace BadInput
