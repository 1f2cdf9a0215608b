// The program: one splash form, shown until it is dismissed.
#include "Unit1.h"

int main() {
  return RunApplication([] {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
  });
}
