// Malformed text must never crash, hang or leak: it reads or raises EReadError, nothing else.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "core_test_classes.h"
#include "reader.h"

using namespace coretest;

namespace {

// The two results the tests accept. ReadFresh also returns ReadError after recording a failure, so
// a caller needs no third case.
enum class TOutcome { Read, ReadError };

// Reads Text into a fresh root that is freed afterwards (with whatever the read created);
// any exception other than EReadError fails the test.
TOutcome ReadFresh(std::string_view Text) {
  // A new root for each call keeps whatever one damaged text managed to set from reaching the next
  // read.
  auto Root = std::make_unique<TTestRoot>(nullptr);
  try {
    TReader::ReadRoot(Root.get(), Text);
    return TOutcome::Read;
  } catch (const EReadError&) {
    return TOutcome::ReadError;
  } catch (const std::exception& E) {
    // ADD_FAILURE records the failure without leaving the function, so the truncation and damage
    // loops go on and report every bad text in one run.
    ADD_FAILURE() << "raised something other than EReadError: " << E.what() << "\nfor:\n" << Text;
  }
  return TOutcome::ReadError;
}

const std::string Valid = R"(object Form1: TTestRoot
  Left = -$1F
  Caption = 'It''s'#13 + 'x'
  Font.Style = [fsBold, fsItalic]
  Data = {0A0B}
  OnClick = RootClick
  Items = <
    item
      Name = 'a'
      Target = Thing2
      Sub = <
        item
          Value = 7
        end>
    end>
  object Thing1: TThing
    Target = Thing2
    Buddy = nil
    object Inner: TThing
      Count = 2
    end
  end
  object Thing2: TThing
  end
end
)";

// Drops the newlines and spaces at the end, so "end\n" and "end" compare equal. Empty or all-blank
// text gives an empty view.
std::string_view TrimRight(std::string_view S) {
  while (!S.empty() && (S.back() == '\n' || S.back() == ' '))
    S.remove_suffix(1);
  return S;
}

class ReaderRobustnessTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterTestClasses(); }
};

TEST_F(ReaderRobustnessTest, EveryTruncationReadsOnlyWhenComplete) {
  // The intact text has to read first; otherwise an error from each cut would prove nothing.
  ASSERT_EQ(ReadFresh(Valid), TOutcome::Read);
  // Len stops one short of the full size. Valid ends in "end\n", so only the last cut, which loses
  // just the newline, still counts as complete. Every shorter one, down to the empty text, must
  // raise.
  for (size_t Len = 0; Len < Valid.size(); ++Len) {
    std::string_view Cut = std::string_view(Valid).substr(0, Len);
    TOutcome Expected = TrimRight(Cut) == TrimRight(Valid) ? TOutcome::Read : TOutcome::ReadError;
    EXPECT_EQ(ReadFresh(Cut), Expected) << "cut after " << Len << " characters:\n" << Cut;
  }
}

// One character of the valid description replaced by each of these at every position.
TEST_F(ReaderRobustnessTest, EverySingleCharacterDamageReadsOrRaises) {
  // Mostly characters that open, close or join values, plus a line break, a NUL and a byte that is
  // not valid UTF-8. std::string carries its length, so the NUL does not end the text early.
  const char Damage[] = {'\'', '{', '}', '<', '>', '[',  ']',  '#',   '$',
                         '-',  '+', '.', '=', ':', '\n', '\0', '\xFF'};
  for (size_t Pos = 0; Pos < Valid.size(); ++Pos)
    for (char D : Damage) {
      std::string Text = Valid;
      Text[Pos] = D;
      // The result is ignored on purpose: a changed character inside a quoted string may still
      // leave readable text. ReadFresh itself fails the test on a wrong exception.
      ReadFresh(Text);
    }
}

// Text is a std::string so that it can hold NUL bytes. Name becomes part of the test name, so it
// must be unique and made of letters and digits.
struct TNastyCase {
  const char* Name;
  std::string Text;
};

// GoogleTest finds this by argument lookup and prints the name alone, which keeps texts of a
// megabyte out of the output.
void PrintTo(const TNastyCase& C, std::ostream* OS) {
  *OS << C.Name;
}

// Deriving from the fixture above makes its SetUp register the classes before each case.
class NastyInputTest : public ReaderRobustnessTest, public ::testing::WithParamInterface<TNastyCase> {};

TEST_P(NastyInputTest, RaisesAReadError) {
  EXPECT_EQ(ReadFresh(GetParam().Text), TOutcome::ReadError);
}

std::string Repeat(const std::string& S, int N) {
  std::string R;
  for (int I = 0; I < N; ++I)
    R += S;
  return R;
}

// A valid first line for the cases whose fault comes later. NulInsideAName cuts it after 10
// characters, "object For", so the NUL lands between "For" and "m1".
const std::string Head = "object Form1: TTestRoot\n";

// Each text must raise, not merely survive. The long repeats nest up to 100000 levels, which would
// exhaust the stack of a parser that recursed without a limit. The 5000 nines are far beyond
// int64_t, and the strings of 1 << 20 characters run to the end of the text unclosed. The last
// case fails only after 2000 complete children.
INSTANTIATE_TEST_SUITE_P(
    Inputs, NastyInputTest,
    ::testing::Values(
        TNastyCase{"NulByte", std::string(1, '\0')},
        TNastyCase{"NulInsideAName", Head.substr(0, 10) + std::string(1, '\0') + Head.substr(10) + "end\n"},
        TNastyCase{"ByteOrderMarkOnly", "\xEF\xBB\xBF"}, TNastyCase{"HighBytes", "\xFF\xFE\xFD"},
        TNastyCase{"OnlyEnd", "end"}, TNastyCase{"ObjectKeywordOnly", "object"},
        TNastyCase{"NameWithoutClass", "object Form1:"},
        TNastyCase{"TwoColons", "object Form1:: TTestRoot\nend"}, TNastyCase{"EndTwice", Head + "end\nend\n"},
        TNastyCase{"LoneQuote", "'"}, TNastyCase{"LoneBrace", "{"},
        TNastyCase{"LoneDollar", Head + "  Left = $\nend\n"},
        TNastyCase{"LoneMinus", Head + "  Left = -\nend\n"},
        TNastyCase{"MinusDollarOnly", Head + "  Left = -$"},
        TNastyCase{"HashAtTheEnd", Head + "  Caption = #"},
        TNastyCase{"EightDigitCode", Head + "  Caption = #99999999\nend\n"},
        TNastyCase{"ManyDigits", Head + "  Left = " + std::string(5000, '9') + "\nend\n"},
        TNastyCase{"DotsOnly", Head + "  ... = 1\nend\n"},
        TNastyCase{"DoubleDot", Head + "  Font..Name = 'x'\nend\n"},
        TNastyCase{"DottedThroughTheCollection", Head + "  Items.Name = 'x'\nend\n"},
        TNastyCase{"ItemOutsideACollection", Head + "  item\n  end\nend\n"},
        TNastyCase{"CloseWithoutOpen", Head + "  Items = >\nend\n"},
        TNastyCase{"ItemsWithoutItem", Head + "  Items = < Name = 'x' >\nend\n"},
        TNastyCase{"UnclosedSetAtTheEnd", Head + "  Font.Style = [fsBold,"},
        TNastyCase{"SetOfNumbers", Head + "  Font.Style = [1, 2]\nend\n"},
        TNastyCase{"ManyOpenSets", Head + "  Left = " + Repeat("[", 100000)},
        TNastyCase{"ManyOpenCollections", Head + "  Items = " + Repeat("< item Sub = ", 100000)},
        TNastyCase{"ManyNestedObjects", Head + Repeat("object TThing\n", 100000)},
        TNastyCase{"ManyPluses", Head + "  Caption = 'a'" + Repeat(" + 'a'", 50000) + " +\nend\n"},
        TNastyCase{"HugeUnterminatedString", Head + "  Caption = '" + std::string(1 << 20, 'a')},
        TNastyCase{"HugeUnclosedBinary", Head + "  Data = {" + std::string(1 << 20, 'A')},
        TNastyCase{"ChildOfTheRootClass", Head + "  object Form2: TTestRoot\n    Bogus = 1\n  end\nend\n"},
        TNastyCase{"ErrorAfterManyChildren",
                   Head + Repeat("  object TThing\n    Count = 1\n  end\n", 2000) + "  Bogus = 1\nend\n"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
