// Descriptions that are wrong: each must raise EReadError naming the line and what was wrong.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>

#include "core_test_classes.h"
#include "reader.h"

using namespace coretest;
using ::testing::HasSubstr;

namespace {

// One faulty description and the error it must produce. A case should hold a single fault, because
// reading stops at the first error and a second one would go unnoticed.
struct TErrorCase {
  // Also becomes part of the generated test's name, so it must be unique in the table and made of
  // letters, digits and underscores only.
  const char* Name;
  std::string Text;
  int Line;
  // Compared as a substring, so a case can leave out the parts of the message it does not care
  // about.
  const char* What; // the words of the message that say what was wrong
};

// "object Form1: TTestRoot" on line 1, then Body from line 2, then "end".
std::string InRoot(const std::string& Body) {
  return "object Form1: TTestRoot\n" + Body + "end\n";
}

// Body inside "object Thing1: TThing" (line 2) from line 3, with Thing2 and Other1 after it.
std::string InThing(const std::string& Body) {
  return InRoot("  object Thing1: TThing\n" + Body +
                "  end\n  object Thing2: TThing\n  end\n  object Other1: TOther\n  end\n");
}

std::string NestedObjects(int Depth) {
  std::string S = "object Form1: TTestRoot\n";
  for (int I = 0; I < Depth; ++I)
    S += "object TThing\n";
  // Every object is closed, so the depth is the only thing wrong with the text.
  for (int I = 0; I < Depth; ++I)
    S += "end\n";
  return S + "end\n";
}

std::string NestedItems(int Depth) {
  std::string S = "object Form1: TTestRoot\n  Items = <\n";
  for (int I = 0; I < Depth; ++I)
    S += "item Sub = <\n";
  // Closes from the inside out: '>' ends a Sub collection and 'end' the item that owns it.
  for (int I = 0; I < Depth; ++I)
    S += "> end\n";
  // The last '>' closes Items and the last 'end' closes the root.
  return S + ">\nend\n";
}

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// TErrorCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TErrorCase& C, std::ostream* OS) {
  *OS << C.Name;
}

class ReaderErrorTest : public ::testing::TestWithParam<TErrorCase> {
protected:
  // Runs before every case, which is cheap because only the first call publishes anything. Without
  // it even the valid class names in the descriptions would be unknown.
  void SetUp() override { RegisterTestClasses(); }
};

TEST_P(ReaderErrorTest, RaisesNamingTheLineAndTheFault) {
  const TErrorCase& C = GetParam();
  // A new root for each case, since a failed read may leave some properties and children already
  // set.
  TTestRoot Root(nullptr);
  try {
    TReader::ReadRoot(&Root, C.Text);
    // Reached only if the read succeeds. It shows the whole text, because the case name alone does
    // not tell what was accepted.
    ADD_FAILURE() << "read without an error:\n" << C.Text;
  } catch (const EReadError& E) {
    EXPECT_THAT(E.Message(), HasSubstr("line " + std::to_string(C.Line) + ": "));
    EXPECT_THAT(E.Message(), HasSubstr(C.What));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, ReaderErrorTest,
    ::testing::Values(
        // structure
        TErrorCase{"Empty", "", 1, "the description is empty"},
        TErrorCase{"OnlyWhitespace", "  \n\n  ", 3, "the description is empty"},
        TErrorCase{"NotAnObject", "Left = 1\n", 1, "expected 'object' but found 'Left'"},
        TErrorCase{"MissingEndOfTheRoot", "object Form1: TTestRoot\n  Left = 1\n", 3,
                   "missing 'end' for object Form1 started on line 1"},
        TErrorCase{"MissingEndOfAChild", InRoot("  object Thing1: TThing\n    Count = 1\n"), 5,
                   "missing 'end' for object Form1 started on line 1"},
        TErrorCase{"MissingEndOfAnItemAtTheEnd",
                   "object Form1: TTestRoot\n  Items = <\n    item\n      Name = 'a'\n", 5,
                   "missing 'end' for item started on line 3"},
        TErrorCase{"MissingEndOfAnItemBeforeTheClose",
                   InRoot("  Items = <\n    item\n      Name = 'a'\n    >\n"), 5,
                   "missing 'end' for item started on line 3"},
        TErrorCase{"MissingCloseOfACollection", InRoot("  Items = <\n    item\n    end\n"), 5,
                   "expected 'item' or '>' but found 'end'"},
        TErrorCase{"TextAfterTheEnd", InRoot("") + "end\n", 3,
                   "expected the end of the description but found 'end'"},
        TErrorCase{"MissingEquals", InRoot("  Left 1\n"), 2, "expected '='"},
        TErrorCase{"UnclosedSet", InRoot("  Font.Style = [fsBold\n"), 3,
                   "expected ',' or ']' but found 'end'"},
        TErrorCase{"PlusWithoutAString", InRoot("  Caption = 'a' +\n  Left = 1\n"), 3,
                   "expected a string after '+' but found 'Left'"},
        TErrorCase{"ObjectsNestedTooDeeply", NestedObjects(200), 66, "nested too deeply"},
        TErrorCase{"ItemsNestedTooDeeply", NestedItems(200), 67, "nested too deeply"},
        // characters and literals
        TErrorCase{"Garbage", InRoot("  Left = 1\n  Top = @\n"), 3, "unexpected character '@'"},
        TErrorCase{"Semicolon", InRoot("  Left = 1;\n"), 2, "unexpected character ';'"},
        TErrorCase{"ControlCharacter", InRoot("  Caption = \x01\n"), 2, "unexpected character '?'"},
        TErrorCase{"UnterminatedString", InRoot("  Caption = 'abc\n"), 2, "unterminated string"},
        TErrorCase{"UnterminatedStringAtTheEnd", "object Form1: TTestRoot\n  Caption = 'abc", 2,
                   "unterminated string"},
        TErrorCase{"CodeWithoutDigits", InRoot("  Caption = #\n"), 2, "invalid character code after '#'"},
        TErrorCase{"CodeBeyondUnicode", InRoot("  Caption = #1114112\n"), 2,
                   "invalid character code after '#'"},
        TErrorCase{"TruncatedBinary", "object Form1: TTestRoot\n  Data = {0A0B", 2, "not closed"},
        TErrorCase{"BinaryRunningIntoTheNextLine", InRoot("  Data = {0A0B\n"), 3,
                   "invalid character 'n' in binary value started on line 2"},
        TErrorCase{"OddNumberOfHexDigits", InRoot("  Data = {0A0}\n"), 2, "odd number of hex digits"},
        TErrorCase{"NotAHexDigit", InRoot("  Data = {0G}\n"), 2, "invalid character 'G'"},
        TErrorCase{"LineCountedThroughABinaryValue", InRoot("  Data = {00\n    11\n    22}\n  Bogus = 1\n"),
                   5, "unknown property Bogus"},
        TErrorCase{"LineCountedWithCrLf", "object Form1: TTestRoot\r\n  Left = 1\r\n  Bogus = 2\r\nend\r\n",
                   3, "unknown property Bogus"},
        TErrorCase{"LiteralTooLarge", InRoot("  Tag = 9223372036854775808\n"), 2, "integer value too large"},
        TErrorCase{"HexLiteralTooLarge", InRoot("  Tag = $10000000000000000\n"), 2,
                   "integer value too large"},
        TErrorCase{"Fraction", InRoot("  Left = 1.5\n"), 2, "only whole numbers"},
        TErrorCase{"PropertyNameEndingInADot", InRoot("  Font. = 1\n"), 2,
                   "'Font.' is not a valid property name"},
        // classes, names and properties
        TErrorCase{"UnknownClass", InRoot("  object Thing1: TNoSuchClass\n  end\n"), 2,
                   "class TNoSuchClass not found"},
        TErrorCase{"NotAComponentClass", InRoot("  object Item1: TTestItem\n  end\n"), 2,
                   "TTestItem is not a component class"},
        TErrorCase{"WrongRootClass", "object Form1: TThing\nend\n", 1,
                   "the description is of a TThing, not of a TTestRoot"},
        TErrorCase{"DuplicateName",
                   InRoot("  object Thing1: TThing\n  end\n  object thing1: TThing\n  end\n"), 4,
                   "A component named thing1 already exists"},
        TErrorCase{"InvalidName", InRoot("  object A.B: TThing\n  end\n"), 2,
                   "'A.B' is not a valid component name"},
        TErrorCase{"UnknownProperty", InRoot("  Left = 1\n  Bogus = 1\n"), 3,
                   "unknown property Bogus of TTestRoot"},
        TErrorCase{"UnknownMember", InRoot("  Font.Bogus = 1\n"), 2, "unknown property Bogus of TTestFont"},
        TErrorCase{"UnknownItemProperty", InRoot("  Items = <\n    item\n      Bogus = 1\n    end>\n"), 4,
                   "unknown property Bogus of TTestItem"},
        TErrorCase{"MembersOfAValue", InRoot("  Left.X = 1\n"), 2,
                   "property Left of TTestRoot has no members"},
        TErrorCase{"MembersOfAnObjectNotSet", InRoot("  Spare.Name = 'x'\n"), 2,
                   "property Spare of TTestRoot is not set"},
        TErrorCase{"ValueForAnObject", InRoot("  Font = 1\n"), 2, "property Font is an object"},
        // values of the wrong kind or out of range
        TErrorCase{"StringForInteger", InRoot("  Left = 'x'\n"), 2,
                   "invalid value for Left: expected an integer but found a string"},
        TErrorCase{"SetForInteger", InRoot("  Left = [fsBold]\n"), 2, "expected an integer but found a set"},
        TErrorCase{"CollectionForInteger", InRoot("  Left = <>\n"), 2,
                   "expected an integer but found a collection"},
        TErrorCase{"IdentifierForInteger", InRoot("  Left = True\n"), 2,
                   "expected an integer but found an identifier"},
        TErrorCase{"IntegerForString", InRoot("  Caption = 5\n"), 2,
                   "expected a string but found an integer"},
        TErrorCase{"BinaryForString", InRoot("  Caption = {00}\n"), 2,
                   "expected a string but found binary data"},
        TErrorCase{"StringForBinary", InRoot("  Data = '00'\n"), 2,
                   "expected binary data but found a string"},
        TErrorCase{"IdentifierForBoolean", InRoot("  Visible = Maybe\n"), 2,
                   "expected True or False but found Maybe"},
        TErrorCase{"IntegerForBoolean", InRoot("  Visible = 1\n"), 2,
                   "expected True or False but found an integer"},
        TErrorCase{"StringForEnumeration", InRoot("  Align = 'alClient'\n"), 2,
                   "expected an identifier but found a string"},
        TErrorCase{"IntegerForEnumeration", InRoot("  Align = 2\n"), 2,
                   "expected an identifier but found an integer"},
        TErrorCase{"IdentifierForSet", InRoot("  Font.Style = fsBold\n"), 2,
                   "expected a set but found an identifier"},
        TErrorCase{"IntegerForCollection", InRoot("  Items = 5\n"), 2,
                   "expected a collection but found an integer"},
        TErrorCase{"StringForReference", InThing("    Target = 'Thing2'\n"), 3,
                   "expected a component name but found a string"},
        TErrorCase{"StringForEvent", InRoot("  OnClick = 'RootClick'\n"), 2,
                   "expected a method name but found a string"},
        TErrorCase{"IntegerAboveRange", InRoot("  Left = 2147483648\n"), 2, "2147483648 is out of range"},
        TErrorCase{"IntegerBelowRange", InRoot("  Left = -2147483649\n"), 2, "-2147483649 is out of range"},
        TErrorCase{"ByteAboveRange", InRoot("  Small = 256\n"), 2, "256 is out of range (0..255)"},
        TErrorCase{"ByteBelowRange", InRoot("  Small = -1\n"), 2, "-1 is out of range (0..255)"},
        TErrorCase{"UnsignedBelowRange", InRoot("  Huge = -1\n"), 2, "-1 is out of range"},
        TErrorCase{"UnknownEnumIdentifier", InRoot("  Align = alNowhere\n"), 2,
                   "alNowhere is not one of alNone, alTop, alClient"},
        TErrorCase{"UnknownSetElement", InRoot("  Font.Style = [fsBold, fsWobbly]\n"), 2,
                   "fsWobbly is not one of"},
        // references, fields and events
        TErrorCase{"ReferenceToAMissingComponent", InThing("    Count = 1\n    Target = Nobody\n"), 4,
                   "component Nobody referenced by Target not found"},
        TErrorCase{"ReferenceFromAnItemToAMissingComponent",
                   InRoot("  Items = <\n    item\n      Target = Nobody\n    end>\n"), 4, "component Nobody"},
        TErrorCase{"ReferenceOfTheWrongClass", InThing("    Target = Other1\n"), 3,
                   "Other1 is a TOther, but Target needs a TThing"},
        TErrorCase{"FieldOfTheWrongClass", InRoot("  object Thing1: TOther\n  end\n"), 2,
                   "Thing1 is a TOther, but Thing1 needs a TThing"},
        TErrorCase{"UnknownMethod", InRoot("  OnClick = NoSuchMethod\n"), 2,
                   "method NoSuchMethod not found in TTestRoot"},
        TErrorCase{"MethodOfTheWrongSignature", InRoot("  OnKey = RootClick\n"), 2,
                   "method RootClick does not fit event OnKey"},
        TErrorCase{"ChildEventOfTheWrongSignature", InThing("    OnPing = RootKey\n"), 3,
                   "method RootKey does not fit event OnPing"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
