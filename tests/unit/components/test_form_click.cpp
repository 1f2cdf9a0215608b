// A click is a left press and release both on the form; anything else closes nothing.
#include <gtest/gtest.h>

#include <vector>

#include "forms.h"
#include "pointer.h"

namespace {

class TClickForm : public TForm {
  SPLASH_CLASS(TClickForm)
public:
  using TForm::TForm;
};

TEST(FormClick, OnlyAPressAndAReleaseBothOnTheFormClick) {
  struct TStep {
    bool Press;
    bool OnForm;
  };
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
    int Clicks;
  };
  const TCase Cases[] = {
      {"press and release on the form", {{true, true}, {false, true}}, 1},
      {"pressed on it, released outside; then pressed outside, released on it",
       {{true, true}, {false, false}, {true, false}, {false, true}},
       0},
      {"a release on it with no press", {{false, true}}, 0},
      {"a press abandoned outside, then a whole click",
       {{true, true}, {false, false}, {true, true}, {false, true}},
       1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TClickForm Form(nullptr);
    Form.SetBorderStyle(bsNone);
    Form.SetBounds(100, 120, 80, 60);
    int Clicks = 0;
    Form.OnClick = [&](TObject*) { ++Clicks; };
    Form.Show();
    TPointer Pointer(&Form);
    for (const TStep& S : C.Steps) {
      const int X = S.OnForm ? 140 : 400, Y = S.OnForm ? 150 : 420;
      if (S.Press)
        Pointer.Press(X, Y);
      else
        Pointer.Release(X, Y);
    }
    EXPECT_EQ(Clicks, C.Clicks);
  }
}

} // namespace
