// Bad descriptions read into the program's form: each must fail with an EReadError whose message
// names the line and what is wrong there, and leave nothing behind (the sanitizer build checks
// for leaks and stray accesses while the half-read form is destroyed).
#include <gtest/gtest.h>

#include <cstdio>

#include "bad_input.h"
#include "pngimage.h"

namespace {

// The stored form of a picture: its byte count (32-bit little-endian), then the PNG file, in hex.
std::string DataValue(const std::vector<uint8_t>& Png, int64_t CountAdjust = 0) {
  auto Count = static_cast<uint32_t>(static_cast<int64_t>(Png.size()) + CountAdjust);
  std::string Hex;
  char B[3];
  for (int I = 0; I < 4; ++I) {
    std::snprintf(B, sizeof B, "%02X", (Count >> (8 * I)) & 0xFF);
    Hex += B;
  }
  for (uint8_t Byte : Png) {
    std::snprintf(B, sizeof B, "%02X", Byte);
    Hex += B;
  }
  return Hex;
}

std::vector<uint8_t> SmallPicture() {
  TPngImage Png;
  Png.CreateBlank(COLOR_RGBALPHA, 8, 2, 2);
  TMemoryStream S;
  Png.SaveToStream(&S);
  return S.Bytes();
}

// The shape of the program's description with a 2x2 picture; @DATA@ becomes its stored bytes.
const std::string Items = R"(PngImages = <
      item
        Name = 'PngImage0'
        PngImage.Data = {@DATA@}
      end>)";

const std::string Base = R"(object Form1: TForm1
  Caption = 'Form1'
  Font.Style = []
  OnClick = FormClick
  object sePngImageStorage1: TsePngImageStorage
    )" + Items + R"(
  end
  object seLayeredSplashForm1: TseLayeredSplashForm
    PngImageStorage = sePngImageStorage1
    PngImageIndex = 0
  end
end
)";

std::string WithData(std::string Text, const std::string& Data) {
  size_t At = Text.find("@DATA@");
  if (At != std::string::npos)
    Text.replace(At, 6, Data);
  return Text;
}

// Base with its first Find replaced.
std::string Edited(const std::string& Find, const std::string& Replace) {
  std::string Text = Base;
  size_t At = Text.find(Find);
  if (At == std::string::npos)
    throw std::logic_error("not in the base description: " + Find);
  Text.replace(At, Find.size(), Replace);
  return WithData(Text, DataValue(SmallPicture()));
}

TEST(BadDescription, TheBaseDescriptionReads) {
  // Every case below is this description with one fault: the fault alone must be what fails.
  EXPECT_EQ(BadInput::ReadError(WithData(Base, DataValue(SmallPicture()))), std::nullopt);
}

struct TCase {
  const char* What;
  std::string Text;
  const char* Message; // a substring of the error message
};

void ExpectFailures(const std::vector<TCase>& Cases) {
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    std::optional<std::string> Error = BadInput::ReadError(C.Text);
    ASSERT_TRUE(Error.has_value()) << "read without an error";
    EXPECT_EQ(Error->rfind("Error reading form description, line ", 0), 0u) << *Error;
    EXPECT_NE(Error->find(C.Message), std::string::npos) << *Error;
  }
}

TEST(BadDescription, ClassesAndPropertiesThatDoNotExist) {
  ExpectFailures({
      {"unknown component class", Edited(": TseLayeredSplashForm", ": TseFadingSplash"),
       "line 12: class TseFadingSplash not found"},
      {"a class that is not a component", Edited(": TseLayeredSplashForm", ": TsePngImage"),
       "line 12: TsePngImage is not a component class"},
      {"the root of another class", Edited("object Form1: TForm1", "object Form1: TForm2"),
       "line 1: the description is of a TForm2, not of a TForm1"},
      {"unknown property", Edited("PngImageIndex = 0", "PngImageNumber = 0"),
       "line 14: unknown property PngImageNumber of TseLayeredSplashForm"},
      {"unknown member of an object property", Edited("Font.Style = []", "Font.Weight = 700"),
       "line 3: unknown property Weight of TFont"},
      {"members of a plain value", Edited("Caption = 'Form1'", "Caption.Text = 'Form1'"),
       "line 2: property Caption of TForm1 has no members"},
      {"an item property its class does not have", Edited("Name = 'PngImage0'", "Caption = 'PngImage0'"),
       "line 8: unknown property Caption of TsePngStorageImageItem"},
      {"an unknown member of an item's picture", Edited("PngImage.Data", "PngImage.Pixels"),
       "line 9: unknown property Pixels of TsePngImage"},
      {"an event handler the form does not have", Edited("OnClick = FormClick", "OnClick = FormDoubleClick"),
       "line 4: method FormDoubleClick not found in TForm1"},
  });
}

TEST(BadDescription, ValuesOfTheWrongKind) {
  ExpectFailures({
      {"string for an integer", Edited("PngImageIndex = 0", "PngImageIndex = 'first'"),
       "line 14: invalid value for PngImageIndex: expected an integer but found a string"},
      {"integer for a string", Edited("Caption = 'Form1'", "Caption = 5"),
       "line 2: invalid value for Caption: expected a string but found an integer"},
      {"integer for a boolean", Edited("PngImageIndex = 0", "OnShowAnimation = 1"),
       "line 14: invalid value for OnShowAnimation: expected True or False but found an integer"},
      {"a word that is not a boolean", Edited("PngImageIndex = 0", "OnShowAnimation = Yes"),
       "line 14: invalid value for OnShowAnimation: expected True or False but found Yes"},
      {"an integer out of range", Edited("PngImageIndex = 0", "PngImageIndex = 4294967296"),
       "line 14: invalid value for PngImageIndex: 4294967296 is out of range"},
      {"a set element that does not exist", Edited("Font.Style = []", "Font.Style = [fsHeavy]"),
       "line 3: invalid value for Style: fsHeavy is not one of fsBold, fsItalic"},
      {"a string for a picture", Edited("PngImage.Data = {@DATA@}", "PngImage.Data = 'splash.png'"),
       "line 9: invalid value for Data: expected binary data but found a string"},
      {"an event handler of another kind", Edited("OnClick = FormClick", "OnClick = FormKeyDown"),
       "line 4: method FormKeyDown does not fit event OnClick"},
      {"an object property given a value", Edited("Font.Style = []", "Font = 'Arial'"),
       "line 3: property Font is an object; set its members"},
  });
}

TEST(BadDescription, CollectionsWhereTheyDoNotBelongAndMissingFromWhereTheyDo) {
  ExpectFailures({
      {"a collection for a string", Edited("Caption = 'Form1'", "Caption = <\n  >"),
       "line 2: invalid value for Caption: expected a string but found a collection"},
      {"a collection for an integer", Edited("PngImageIndex = 0", "PngImageIndex = <item end>"),
       "line 14: invalid value for PngImageIndex: expected an integer but found a collection"},
      {"a string for a collection", Edited(Items, "PngImages = 'PngImage0'"),
       "line 6: invalid value for PngImages: expected a collection but found a string"},
      {"a set for a collection", Edited(Items, "PngImages = [PngImage0]"),
       "line 6: invalid value for PngImages: expected a collection but found a set"},
      {"an item without its end", Edited("      end>", "      >"),
       "line 10: missing 'end' for item started on line 7"},
      {"something other than an item", Edited("      item\n", "      object\n"),
       "line 7: expected 'item' or '>' but found 'object'"},
  });
}

TEST(BadDescription, ReferencesThatDoNotResolve) {
  ExpectFailures({
      {"a component that does not exist",
       Edited("PngImageStorage = sePngImageStorage1", "PngImageStorage = sePngImageStorage2"),
       "line 13: component sePngImageStorage2 referenced by PngImageStorage not found"},
      {"a component of the wrong class",
       Edited("PngImageStorage = sePngImageStorage1", "PngImageStorage = seLayeredSplashForm1"),
       "line 13: seLayeredSplashForm1 is a TseLayeredSplashForm, but PngImageStorage needs a "
       "TsePngImageStorage"},
      {"a string for a reference",
       Edited("PngImageStorage = sePngImageStorage1", "PngImageStorage = 'sePngImageStorage1'"),
       "line 13: invalid value for PngImageStorage: expected a component name but found a string"},
      {"two components of one name", Edited("object seLayeredSplashForm1:", "object sePngImageStorage1:"),
       "line 12: A component named sePngImageStorage1 already exists"},
      {"a name that is no identifier", Edited("object seLayeredSplashForm1:", "object se.Splash:"),
       "line 12: 'se.Splash' is not a valid component name"},
  });
}

TEST(BadDescription, TruncatedAndDamagedBinaryValues) {
  std::vector<uint8_t> Png = SmallPicture();
  std::string Data = DataValue(Png);
  std::string Whole = WithData(Base, Data);
  size_t Open = Whole.find('{');
  ExpectFailures({
      {"cut inside the braces", Whole.substr(0, Open + 1 + Data.size() / 2),
       "line 9: binary value not closed with '}' (truncated)"},
      {"the closing brace missing", std::string(Whole).erase(Whole.find('}'), 1),
       "line 10: invalid character 'n' in binary value started on line 9"},
      {"an odd number of hex digits", Edited("{@DATA@}", "{" + Data + "0}"),
       "line 9: binary value has an odd number of hex digits"},
      {"a character that is no hex digit",
       Edited("{@DATA@}", "{" + Data.substr(0, 10) + "G" + Data.substr(11) + "}"),
       "line 9: invalid character 'G' in binary value started on line 9"},
      {"a length that says more than follows", Edited("{@DATA@}", "{" + DataValue(Png, +1) + "}"),
       ("line 9: invalid value for Data: picture data truncated: its length says " +
        std::to_string(Png.size() + 1) + " bytes but only " + std::to_string(Png.size()) + " follow")
           .c_str()},
      {"a length that says less than follows", Edited("{@DATA@}", "{" + DataValue(Png, -3) + "}"),
       ("line 9: invalid value for Data: picture data has " + std::to_string(Png.size()) +
        " bytes after its length, which says " + std::to_string(Png.size() - 3))
           .c_str()},
      {"too short for the length", Edited("{@DATA@}", "{0100}"),
       "line 9: invalid value for Data: picture data truncated: 2 bytes, too short for its 4-byte length"},
      {"no bytes at all", Edited("{@DATA@}", "{}"),
       "line 9: invalid value for Data: picture data truncated: 0 bytes, too short for its 4-byte length"},
      {"the length right but no PNG", Edited("{@DATA@}", "{0400000047494638}"),
       "line 9: invalid value for Data: Invalid PNG signature"},
  });
}

TEST(BadDescription, TextThatEndsTooSoonOrGoesOnTooLong) {
  std::string Whole = WithData(Base, DataValue(SmallPicture()));
  size_t Splash = Whole.find("object seLayeredSplashForm1");
  ExpectFailures({
      {"cut after an object's header", Whole.substr(0, Whole.find('\n', Splash) + 1),
       "line 13: missing 'end' for object seLayeredSplashForm1 started on line 12"},
      {"cut after a property's '='", Whole.substr(0, Whole.find("= 0") + 1),
       "line 14: expected a value but found the end of the description"},
      {"cut inside a string", Whole.substr(0, Whole.find("Form1'")), "line 2: unterminated string"},
      {"an empty description", "", "line 1: the description is empty"},
      {"a second 'end'", Whole + "end\n", "line 17: expected the end of the description but found 'end'"},
      {"a character the language does not have", Edited("PngImageIndex = 0", "PngImageIndex = 0;"),
       "line 14: unexpected character ';'"},
  });
}

} // namespace
