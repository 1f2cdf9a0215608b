#include "bad_input.h"

namespace BadInput {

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
