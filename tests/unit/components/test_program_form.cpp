// The program's own form description, read the way the program reads it.
#include <gtest/gtest.h>

#include "Unit1.h"
#include "test_files.h"
#include "reader.h"

namespace {

TEST(ProgramForm, DescriptionGivesTheFormItsValuesAndOnePictureNamedPngImage0) {
  TForm1::RegisterClasses();
  std::string Text = TestFiles::ProgramDescription();
  ASSERT_FALSE(Text.empty()) << "the program's description was not built";
  auto Form = std::make_unique<TForm1>(nullptr);
  TReader::ReadRoot(Form.get(), Text);

  EXPECT_EQ(Form->Name(), "Form1");
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_EQ(Form->BorderStyle(), bsNone);
  EXPECT_EQ(Form->FormStyle(), fsStayOnTop);
  EXPECT_EQ(Form->Position(), poScreenCenter);
  EXPECT_FALSE(Form->Scaled());
  EXPECT_TRUE(Form->Visible());
  EXPECT_EQ(Form->Color(), clBtnFace);
  EXPECT_EQ(Form->Font()->Name(), "MS Sans Serif");
  EXPECT_EQ(Form->Font()->Height(), -11);
  EXPECT_EQ(Form->TextHeight(), 13);
  EXPECT_TRUE(Form->OnClick);
  EXPECT_TRUE(Form->OnKeyDown);

  ASSERT_NE(Form->sePngImageStorage1, nullptr);
  ASSERT_NE(Form->seLayeredSplashForm1, nullptr);
  EXPECT_EQ(Form->ComponentCount(), 2);
  EXPECT_EQ(Form->Components(0), Form->sePngImageStorage1);
  TsePngStorageImageItems* Items = Form->sePngImageStorage1->PngImages();
  ASSERT_EQ(Items->Count(), 1);
  EXPECT_EQ(Items->GetItem(0)->Name(), "PngImage0");
  TsePngImage* Picture = Items->GetItem(0)->PngImage();
  EXPECT_EQ(Picture->Width(), 301);
  EXPECT_EQ(Picture->Height(), 301);
  EXPECT_EQ(Picture->Header().ColorType, 6);

  TseLayeredSplashForm* Splash = Form->seLayeredSplashForm1;
  EXPECT_TRUE(Splash->OnShowAnimation());
  EXPECT_TRUE(Splash->OnHideAnimation());
  EXPECT_EQ(Splash->PngImageStorage(), Form->sePngImageStorage1);
  EXPECT_EQ(Splash->PngImageIndex(), 0);
  // Loaded sized the form to the picture, whatever the description said.
  EXPECT_EQ(Form->ClientWidth(), 301);
  EXPECT_EQ(Form->ClientHeight(), 301);
  EXPECT_EQ(Splash->GetBuffer()->Width(), 301);
}

TEST(ProgramForm, FreeingAComponentClearsTheFormsFieldOfThatName) {
  TForm1::RegisterClasses();
  auto Form = std::make_unique<TForm1>(nullptr);
  TReader::ReadRoot(Form.get(), TestFiles::ProgramDescription());
  delete Form->sePngImageStorage1;
  EXPECT_EQ(Form->sePngImageStorage1, nullptr);
  EXPECT_EQ(Form->seLayeredSplashForm1->PngImageStorage(), nullptr);
  delete Form->seLayeredSplashForm1;
  EXPECT_EQ(Form->seLayeredSplashForm1, nullptr);
  EXPECT_EQ(Form->ComponentCount(), 0);
}

TEST(ProgramForm, KeysAndClicksThatClose) {
  TForm1::RegisterClasses();
  struct TCase {
    uint16_t Key;
    TShiftState Shift;
    bool Closes;
  };
  const TCase Cases[] = {{27, 0, true},     {13, 0, true},   {13, ssShift, true}, {13, ssCtrl, true},
                         {27, ssAlt, true}, {'A', 0, false}, {32, 0, false},      {0x70, 0, false}};
  for (const TCase& C : Cases) {
    TForm1 Form(nullptr);
    int Closes = 0;
    Form.OnClose = [&](TObject*, TCloseAction& Action) {
      ++Closes;
      Action = caNone; // count it, keep the form
    };
    uint16_t Key = C.Key;
    Form.FormKeyDown(&Form, Key, C.Shift);
    EXPECT_EQ(Closes, C.Closes ? 1 : 0) << "key " << C.Key;
    EXPECT_EQ(Key, C.Key) << "the handler leaves the key as it is";
  }
  TForm1 Form(nullptr);
  int Closes = 0;
  Form.OnClose = [&](TObject*, TCloseAction& Action) {
    ++Closes;
    Action = caNone;
  };
  Form.FormClick(&Form);
  EXPECT_EQ(Closes, 1);
}

TEST(ProgramForm, ABrokenPictureFailsTheReadWithThePictureMessage) {
  TForm1::RegisterClasses();
  std::string Text = TestFiles::ProgramDescription();
  // Damage the PNG signature's first byte (89 -> 88) right after the 4-byte length.
  size_t At = Text.find("PngImage.Data = {");
  ASSERT_NE(At, std::string::npos);
  size_t Sig = Text.find("89504E47", At);
  ASSERT_NE(Sig, std::string::npos);
  Text[Sig + 1] = '8';
  auto Form = std::make_unique<TForm1>(nullptr);
  try {
    TReader::ReadRoot(Form.get(), Text);
    FAIL() << "a broken picture was accepted";
  } catch (const EReadError& E) {
    EXPECT_NE(std::string(E.what()).find("signature"), std::string::npos) << E.what();
  }
}

} // namespace
