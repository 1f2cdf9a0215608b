// Any text as the program's form description, read into a fresh splash form with every real
// component class registered, on the headless backend; everything is destroyed afterwards.
#include <cstdio>
#include <memory>
#include <string_view>

#include "Unit1.h"
#include "pngimage.h"
#include "reader.h"
#include "x11_testing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  X11Testing::UseHeadless();
  // A picture in the description is refused past 16 MiB of pixels rather than exhausting memory.
  TPngImage::SetDefaultMaxPixelBytes(size_t(16) << 20);
  TForm1::RegisterClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  auto Form = std::make_unique<TForm1>(nullptr);
  try {
    TReader::ReadRoot(Form.get(), std::string_view(reinterpret_cast<const char*>(Data), Size));
  } catch (const EReadError&) {
    // The clear refusal every malformed description must end in; anything else escapes and is
    // reported by the fuzzer as a crash.
  }
  return 0;
}
