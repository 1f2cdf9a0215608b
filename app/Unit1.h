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

  // Run once the description is read, before the form first shows; the launcher's way in.
  static void (*BeforeShow)(TForm1& Form);

protected:
  void Loaded() override;
};

extern TForm1* Form1;
