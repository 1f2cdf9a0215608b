// The program: one splash form, shown until it is dismissed; with arguments, the launcher.
#include "Unit1.h"
#include "launcher.h"
#include "options.h"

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
