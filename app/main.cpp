// The program: one splash form, shown until it is dismissed; with arguments, the launcher.
#include "Unit1.h"
#include "launcher.h"
#include "options.h"

// The splash alone starts opening the display before the program's static initialisation: the
// connection, not the picture, is what the first frame waits for longest, and its thread takes a
// while to be scheduled. main asks again, which then does nothing. glibc passes a constructor the
// program's arguments. After the standard descriptors are held (posix_stdio.cpp), so that the
// connection never takes one of their numbers.
#if !defined(_WIN32)
[[gnu::constructor(102)]] static void OpenTheDisplayEarly(int argc, char**) {
  if (argc == 1 && !DisabledByEnvironment(std::getenv("SPLASH_DISABLE")))
    Platform::PrepareDisplay();
}
#endif

int main(int argc, char** argv) {
  std::vector<std::string> Args = Platform::CommandLineArguments(argc, argv);
  if (!Args.empty())
    return Platform::BeforeExit(RunLauncher(Args));
  if (DisabledByEnvironment(std::getenv("SPLASH_DISABLE")))
    return 0;
  Platform::PrepareDisplay();
  return RunApplication([] {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
  });
}
