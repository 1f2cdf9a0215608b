// The program: one splash form, shown until it is dismissed; with arguments, the launcher.
#include "Unit1.h"
#include "launcher.h"

int main(int argc, char** argv) {
  std::vector<std::string> Args = Platform::CommandLineArguments(argc, argv);
  if (!Args.empty())
    return RunLauncher(Args);
  if (const char* Off = std::getenv("SPLASH_DISABLE"); Off && std::string(Off) == "1")
    return 0;
  Platform::PrepareDisplay();
  return RunApplication([] {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
  });
}
