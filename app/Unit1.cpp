#include "Unit1.h"

#include "typinfo.h"

TForm1* Form1 = nullptr;
void (*TForm1::BeforeShow)(TForm1&) = nullptr;

void TForm1::Loaded() {
  // The components are read but not loaded yet: what changes here, they load with.
  if (BeforeShow)
    BeforeShow(*this);
  TForm::Loaded();
}

void TForm1::FormClick(TObject*) {
  Close();
}

void TForm1::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
  constexpr uint16_t KeyReturn = 13;
  constexpr uint16_t KeyEscape = 27;
  if (Key == KeyEscape || Key == KeyReturn)
    Close();
}

void TForm1::RegisterClasses() {
  TForm::RegisterClasses();
  TseLayeredSplashForm::RegisterClasses();
  PublishClass<TForm1, TForm>()
      .Field<TsePngImageStorage>("sePngImageStorage1",
                                 [](TForm1& F, TsePngImageStorage* C) { F.sePngImageStorage1 = C; })
      .Field<TseLayeredSplashForm>("seLayeredSplashForm1",
                                   [](TForm1& F, TseLayeredSplashForm* C) { F.seLayeredSplashForm1 = C; })
      .Method<TNotifyEvent>("FormClick", &TForm1::FormClick)
      .Method<TKeyEvent>("FormKeyDown", &TForm1::FormKeyDown);
}
