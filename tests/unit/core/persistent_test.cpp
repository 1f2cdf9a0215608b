// Assign, AssignTo and the cannot-assign error; checked casts.
#include <gtest/gtest.h>

#include "classes.h"
#include "core_test_classes.h"

using namespace coretest;

namespace {

// Knows how to copy itself into a TTestFont, which does not know this class: Assign must fall
// back to the source's AssignTo.
class TFontName : public TPersistent {
  SPLASH_CLASS(TFontName)
public:
  std::string Value;

protected:
  // Reached through the inherited Assign of the destination. Any destination but a TTestFont goes
  // on to the inherited AssignTo, which raises the error naming both classes.
  void AssignTo(TPersistent* Dest) override {
    if (auto* F = dynamic_cast<TTestFont*>(Dest)) {
      F->Name = Value;
      return;
    }
    TPersistent::AssignTo(Dest);
  }
};

// Turns the outcome into text, so one comparison covers both whether Assign raised and what it
// said. Exceptions other than EConvertError pass through and fail the test.
std::string AssignMessage(TPersistent& Dest, TPersistent* Source) {
  try {
    Dest.Assign(Source);
  } catch (const EConvertError& E) {
    return E.Message();
  }
  return "no error";
}

TEST(PersistentTest, AssignCopiesFromTheSameClass) {
  TTestFont A, B;
  A.Name = "Arial";
  A.Size = 12;
  A.Style = tfsBold | tfsItalic;
  B.Assign(&A);
  EXPECT_EQ(B.Name, "Arial");
  EXPECT_EQ(B.Size, 12);
  EXPECT_EQ(B.Style, tfsBold | tfsItalic);
}

TEST(PersistentTest, AssignFallsBackToTheSourcesAssignTo) {
  TTestFont Font;
  TFontName Source;
  Source.Value = "Courier";
  // TTestFont::Assign does not recognise the source and calls the inherited Assign, which asks
  // Source to copy itself through AssignTo.
  Font.Assign(&Source);
  EXPECT_EQ(Font.Name, "Courier");
}

TEST(PersistentTest, AssignBetweenUnrelatedClassesRaisesNamingBoth) {
  TTestFont Font;
  TThing Thing(nullptr);
  TFontName Name;
  TTestItems Items;
  EXPECT_EQ(AssignMessage(Font, &Thing), "Cannot assign a TThing to a TTestFont");
  EXPECT_EQ(AssignMessage(Thing, &Font), "Cannot assign a TTestFont to a TThing");
  // Unlike the pairs above, this source overrides AssignTo, so the error must also come out when
  // that override declines the destination.
  EXPECT_EQ(AssignMessage(Thing, &Name), "Cannot assign a TFontName to a TThing");
  EXPECT_EQ(AssignMessage(Items, &Font), "Cannot assign a TTestFont to a TTestItems");
  // With no source there is no class to name, and the message says "nil".
  EXPECT_EQ(AssignMessage(Font, nullptr), "Cannot assign a nil to a TTestFont");
}

TEST(PersistentTest, CheckedCast) {
  TThing Thing(nullptr);
  TObject* Obj = &Thing;
  EXPECT_EQ(As<TComponent>(Obj), &Thing);
  // A null pointer casts to null without raising; only an object of the wrong class raises.
  EXPECT_EQ(As<TThing>(static_cast<TObject*>(nullptr)), nullptr);
  EXPECT_THROW(As<TOther>(Obj), EInvalidCast);
}

} // namespace
