// The splash form: borderless, on top, centred, closed by a click, Enter or Escape.
#pragma once
#include "forms.h"
#include "se_controls.h"
#include "se_pngimagelist.h"

class TForm1 : public TForm {
  SPLASH_CLASS(TForm1)
public:
  using TForm::TForm;

  TsePngImageStorage* sePngImageStorage1 = nullptr;
  TseLayeredSplashForm* seLayeredSplashForm1 = nullptr;

  void FormClick(TObject* Sender);
  void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);

  static void RegisterClasses();
};

extern TForm1* Form1;
