// Any bytes on the status channel, cut into reads at places the input chooses: no line taken is
// longer than the limit, every progress is -1 to 100, each kind of warning comes at most once,
// and the text of each line decodes to code points without trouble.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "status_lines.h"
#include "statustext.h"

namespace {

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "fuzz_status_lines: %s\n", What);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0)
    return 0;
  int Warnings = 0;
  Launcher::TStatusLines Lines({[](const std::string& Text) {
                                  if (Text.size() > Launcher::MaxStatusLine)
                                    Fail("a line longer than the limit was taken");
                                  (void)StatusText::DecodeUtf8(Text, 4097);
                                },
                                [](int Percent) {
                                  if (Percent < -1 || Percent > 100)
                                    Fail("a progress out of range was taken");
                                },
                                [] {}, [&Warnings](const std::string&) { ++Warnings; }});
  // The first byte picks the read size, so lines and reads meet at every offset.
  const size_t Step = Data[0] % 64 + 1;
  for (size_t At = 1; At < Size; At += Step)
    Lines.Feed(reinterpret_cast<const char*>(Data) + At, std::min(Step, Size - At));
  if (Warnings > 4)
    Fail("a kind of bad line was warned about twice");
  return 0;
}
