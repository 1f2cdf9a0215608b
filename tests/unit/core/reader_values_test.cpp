// Reading descriptions that are right: every kind of value, dotted properties, collections,
// references, events, published fields and the Loaded pass.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "core_test_classes.h"
#include "reader.h"

using namespace coretest;
using ::testing::ElementsAre;

namespace {

// ---- what the parser makes of each kind of value ----

struct TValueCase {
  // One row gives a text and the whole TValue expected from it. The defaults let a row name only
  // the fields its kind uses; the others are still compared and must come back empty.
  const char* Name;
  const char* Text; // the right-hand side of "Prop = ..."
  TValue::TKind Kind;
  int64_t Int = 0;
  std::string Str = {};
  std::vector<std::string> Set = {};
  std::vector<uint8_t> Bin = {};
};

void PrintTo(const TValueCase& C, std::ostream* OS) {
  *OS << C.Name;
}

// Needs no class registration, because ParseDescription only builds a tree and looks up no class
// or property.
class ParseValueTest : public ::testing::TestWithParam<TValueCase> {};

TEST_P(ParseValueTest, ParsesTheValue) {
  const TValueCase& C = GetParam();
  // The value sits on the second line of a minimal object. Line must therefore be 2 even for
  // values that run over several lines, such as BinaryOverLines: it is the line where the value
  // starts.
  TObjectNode Node = ParseDescription(std::string("object X: TTestRoot\n  Prop = ") + C.Text + "\nend\n");
  ASSERT_EQ(Node.Props.size(), 1u);
  const TValue& V = Node.Props[0].Value;
  EXPECT_EQ(V.Kind, C.Kind);
  EXPECT_EQ(V.Line, 2);
  // All payload fields are checked whatever the kind, so text left behind in Str by a set or a
  // number would show.
  EXPECT_EQ(V.Int, C.Int);
  EXPECT_EQ(V.Str, C.Str);
  EXPECT_EQ(V.Set, C.Set);
  EXPECT_EQ(V.Bin, C.Bin);
}

// The smallest integer has a magnitude one above the largest, so its digits do not fit an int64_t
// until the sign is taken into account. Inside quotes two quotes stand for one, which makes '''' a
// single quote. Codes are Unicode characters stored as UTF-8: #228 is U+00E4 and becomes the bytes
// C3 A4. Pieces joined by + or written side by side form one string, so #33 adds the "!" to "one
// two".
INSTANTIATE_TEST_SUITE_P(
    Kinds, ParseValueTest,
    ::testing::Values(
        TValueCase{"Decimal", "464", TValue::vkInteger, 464},
        TValueCase{"Negative", "-11", TValue::vkInteger, -11},
        TValueCase{"Hex", "$00FF00", TValue::vkInteger, 0xFF00},
        TValueCase{"HexLowerCase", "$ff", TValue::vkInteger, 255},
        TValueCase{"NegativeHex", "-$10", TValue::vkInteger, -16},
        TValueCase{"Largest", "9223372036854775807", TValue::vkInteger, std::numeric_limits<int64_t>::max()},
        TValueCase{"Smallest", "-9223372036854775808", TValue::vkInteger,
                   std::numeric_limits<int64_t>::min()},
        TValueCase{"Identifier", "clBtnFace", TValue::vkIdent, 0, "clBtnFace"},
        TValueCase{"Boolean", "True", TValue::vkIdent, 0, "True"},
        TValueCase{"String", "'Form1'", TValue::vkString, 0, "Form1"},
        TValueCase{"EmptyString", "''", TValue::vkString, 0, ""},
        TValueCase{"DoubledQuote", "'It''s'", TValue::vkString, 0, "It's"},
        TValueCase{"OnlyAQuote", "''''", TValue::vkString, 0, "'"},
        TValueCase{"CharacterCodes", "'a'#13#10'b'", TValue::vkString, 0, "a\r\nb"},
        TValueCase{"CodeOnly", "#65", TValue::vkString, 0, "A"},
        TValueCase{"CodeAsUtf8", "#228", TValue::vkString, 0, "\xC3\xA4"},
        TValueCase{"JoinedAcrossLines", "'one' +\n    ' two' + #33", TValue::vkString, 0, "one two!"},
        TValueCase{"Set", "[fsBold, fsItalic]", TValue::vkSet, 0, "", {"fsBold", "fsItalic"}},
        TValueCase{"EmptySet", "[]", TValue::vkSet},
        TValueCase{"Binary", "{0A0B0C}", TValue::vkBinary, 0, "", {}, {0x0A, 0x0B, 0x0C}},
        TValueCase{
            "BinaryOverLines", "{\n    0a0B\n    FF}", TValue::vkBinary, 0, "", {}, {0x0A, 0x0B, 0xFF}},
        TValueCase{"EmptyBinary", "{}", TValue::vkBinary}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Covers the shape of the tree only: items hang below the property's value, nested objects below
// Children, and line numbers count from 1 at the first "object".
TEST(ParseDescriptionTest, BuildsTheTreeOfObjectsAndItems) {
  TObjectNode Root = ParseDescription(R"(object Form1: TTestRoot
  Items = <
    item
      Name = 'a'
    end
    item
    end>
  object Thing1: TThing
    object Inner: TThing
    end
  end
  object TOther
  end
end
)");
  EXPECT_EQ(Root.Name, "Form1");
  EXPECT_EQ(Root.ClassName, "TTestRoot");
  ASSERT_EQ(Root.Props.size(), 1u);
  const TValue& Items = Root.Props[0].Value;
  EXPECT_EQ(Items.Kind, TValue::vkCollection);
  // ASSERT rather than EXPECT, since the lines below index into the vector and would run past its
  // end if the count were wrong.
  ASSERT_EQ(Items.Items.size(), 2u);
  EXPECT_EQ(Items.Items[0].Line, 3);
  ASSERT_EQ(Items.Items[0].Props.size(), 1u);
  EXPECT_EQ(Items.Items[0].Props[0].Path, "Name");
  // An item with nothing in it still counts, and its "end>" closes both the item and the
  // collection.
  EXPECT_TRUE(Items.Items[1].Props.empty());
  ASSERT_EQ(Root.Children.size(), 2u);
  EXPECT_EQ(Root.Children[0].Name, "Thing1");
  EXPECT_EQ(Root.Children[0].Line, 8);
  ASSERT_EQ(Root.Children[0].Children.size(), 1u);
  EXPECT_EQ(Root.Children[0].Children[0].Name, "Inner");
  EXPECT_EQ(Root.Children[1].Name, "") << "an object may have no name";
  EXPECT_EQ(Root.Children[1].ClassName, "TOther");
}

// ---- reading into components ----

const char* const FullDescription = R"(object Form1: TTestRoot
  Left = 464
  Top = -12
  Tag = -$10
  Small = $FF
  Caption = 'It''s'#13#10'two' +
    ' lines'
  Visible = True
  Align = alClient
  Color = $00FF00
  Font.Name = 'MS Sans Serif'
  Font.Style = [fsBold, fsItalic]
  Font.Color = clRed
  Data = {
    0A0B0C
    ff}
  OnClick = RootClick
  OnKey = RootKey
  Items = <
    item
      Name = 'a'
      Value = 1
      Data = {0A0B0C}
      Target = Thing2
    end
    item
      Name = 'b'
      Sub = <
        item
          Name = 'inner'
        end>
    end>
  object Thing1: TThing
    Count = 3
    Target = Thing2
    Buddy = Form1
    OnPing = RootClick
    object Nested: TThing
      Target = nil
      Buddy = Other1
    end
  end
  object Thing2: TThing
    Count = 5
  end
  object Other1: TOther
  end
end
)";

// Each test gets a Root of its own, but the class registry and Log are shared by the whole
// process. That is why SetUp registers the classes and empties Log.
class ReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTestClasses();
    // Reads done by earlier tests also write to Log, and the Loaded test compares its complete
    // contents.
    Log.clear();
  }
  // Gives null both when no component has the name and when the one found is not a TThing, so a
  // test that dereferences the result relies on the description containing it.
  TThing* Thing(const char* Name) { return dynamic_cast<TThing*>(Root.FindComponent(Name)); }
  static TTestItem* Item(TCollection& C, int I) { return static_cast<TTestItem*>(C.GetItem(I)); }
  TTestRoot Root{nullptr};
};

TEST_F(ReaderTest, ReadsEveryKindOfValue) {
  TReader::ReadRoot(&Root, FullDescription);
  EXPECT_EQ(Root.Name(), "Form1");
  EXPECT_EQ(Root.Left, 464);
  EXPECT_EQ(Root.Top, -12);
  // The minus applies to the hexadecimal number: -$10 is -16.
  EXPECT_EQ(Root.Tag, -16);
  EXPECT_EQ(Root.Small, 255);
  // The + carries the string over the line break in the description. The break and the indent
  // there add nothing; the space before "lines" comes from inside the quotes.
  EXPECT_EQ(Root.Caption, "It's\r\ntwo lines");
  EXPECT_TRUE(Root.Visible);
  EXPECT_EQ(Root.Align, alClient);
  EXPECT_EQ(Root.Color, 0xFF00) << "an enumeration that also takes numbers";
  EXPECT_EQ(Root.Font.Name, "MS Sans Serif");
  // The names in the brackets become bits that are combined in one value.
  EXPECT_EQ(Root.Font.Style, tfsBold | tfsItalic);
  EXPECT_EQ(Root.Font.Color, 0xFF);
  EXPECT_EQ(Root.Font.Size, 8) << "members not named keep their value";
  // The digits are spread over two lines and mix upper and lower case, yet give four bytes in a
  // row.
  EXPECT_THAT(Root.Data, ElementsAre(0x0A, 0x0B, 0x0C, 0xFF));
}

TEST_F(ReaderTest, UnsignedPropertiesTakeTheirWholeRange) {
  // 255 is the top of an 8-bit property. Huge gets 2^63 - 1, the largest int64_t, compared as an
  // unsigned value.
  TReader::ReadRoot(&Root, "object Form1: TTestRoot\n  Small = 255\n  Huge = 9223372036854775807\nend\n");
  EXPECT_EQ(Root.Small, 255);
  EXPECT_EQ(Root.Huge, uint64_t{9223372036854775807u});
  // Reading again into the same root starts from non-zero values, so this shows that a 0 is really
  // assigned and not skipped.
  TReader::ReadRoot(&Root, "object Form1: TTestRoot\n  Small = 0\n  Huge = 0\nend\n");
  EXPECT_EQ(Root.Small, 0);
  EXPECT_EQ(Root.Huge, 0u);
}

TEST_F(ReaderTest, CreatesTheComponentsOwnedByTheRootInOrder) {
  TReader::ReadRoot(&Root, FullDescription);
  // Nested is written inside Thing1 but is owned by the root like the others, so there are four.
  // They come in the order in which their "object" lines appear, a child right after its parent.
  ASSERT_EQ(Root.ComponentCount(), 4);
  const char* Names[] = {"Thing1", "Nested", "Thing2", "Other1"};
  for (int I = 0; I < 4; ++I)
    EXPECT_EQ(Root.Components(I)->Name(), Names[I]);
  EXPECT_STREQ(Root.Components(3)->ClassName(), "TOther");
  EXPECT_EQ(Thing("Thing1")->Count, 3);
  EXPECT_EQ(Root.Thing1, Thing("Thing1")) << "the published field receives its component";
}

TEST_F(ReaderTest, ReadsCollectionsReplacingTheItemsThereWere) {
  // Two items exist beforehand. If the read appended instead of replacing, the count would be 4.
  Root.Items.Add();
  Root.Items.Add();
  // The two Add calls may report updates of their own, so the list is emptied to leave only what
  // the read reports.
  Root.Items.Updates.clear();
  TReader::ReadRoot(&Root, FullDescription);
  ASSERT_EQ(Root.Items.Count(), 2);
  EXPECT_EQ(Item(Root.Items, 0)->Name, "a");
  EXPECT_EQ(Item(Root.Items, 0)->Value, 1);
  EXPECT_THAT(Item(Root.Items, 0)->Data, ElementsAre(0x0A, 0x0B, 0x0C));
  EXPECT_EQ(Item(Root.Items, 1)->Name, "b");
  ASSERT_EQ(Item(Root.Items, 1)->Sub.Count(), 1);
  EXPECT_EQ(Item(Item(Root.Items, 1)->Sub, 0)->Name, "inner");
  // Exactly one entry, with no item named. A report for each item added or cleared would make the
  // list longer.
  EXPECT_THAT(Root.Items.Updates, ElementsAre(nullptr)) << "one report for the whole collection";
}

TEST_F(ReaderTest, ResolvesReferencesOnceEverythingIsRead) {
  TReader::ReadRoot(&Root, FullDescription);
  TThing* Thing2 = Thing("Thing2");
  // When Thing1's Target is read, Thing2 does not exist yet, so the reader has to keep the name
  // and look it up after the last object is created.
  EXPECT_EQ(Thing("Thing1")->Target, Thing2) << "a component declared later";
  EXPECT_EQ(Thing("Thing1")->Buddy, &Root) << "the root by its name";
  EXPECT_EQ(Thing("Nested")->Target, nullptr);
  // Nested sits two levels down, yet finds a component declared at the top level: names are looked
  // up among everything the root owns.
  EXPECT_EQ(Thing("Nested")->Buddy, Root.FindComponent("Other1"));
  EXPECT_EQ(Item(Root.Items, 0)->Target, Thing2) << "from a collection item";
}

TEST_F(ReaderTest, NilClearsAReferenceAndAnEvent) {
  // References are resolved late, so a nil that only cleared the field at once would be undone
  // when the earlier Thing1 was resolved. The nil must cancel the pending reference as well. NIL
  // in capitals shows that the word ignores case.
  TReader::ReadRoot(&Root, R"(object Form1: TTestRoot
  OnClick = RootClick
  OnClick = nil
  Items = <
    item
      Target = Thing1
      Target = NIL
    end>
  object Thing1: TThing
    Target = Thing1
    Target = nil
  end
end
)");
  EXPECT_FALSE(Root.OnClick);
  EXPECT_EQ(Item(Root.Items, 0)->Target, nullptr);
  EXPECT_EQ(Thing("Thing1")->Target, nullptr) << "the later assignment wins";
}

// A reference from an item that a later assignment of the same collection threw away must not be
// resolved into the freed item.
TEST_F(ReaderTest, ReferencesFromItemsThatWereReplacedAreDropped) {
  // Three replacements happen here: the inner Sub inside the first item, then the whole Items with
  // that item in it, then the Sub of the item that stays. Dropping a collection must therefore
  // also drop references held by collections nested in it.
  TReader::ReadRoot(&Root, R"(object Form1: TTestRoot
  Items = <
    item
      Target = Thing1
      Sub = <
        item
          Target = Thing1
        end>
      Sub = <>
    end>
  Items = <
    item
      Name = 'second'
      Sub = <
        item
          Target = Thing1
        end>
      Sub = <
        item
          Name = 'kept'
        end>
    end>
  object Thing1: TThing
  end
end
)");
  ASSERT_EQ(Root.Items.Count(), 1);
  EXPECT_EQ(Item(Root.Items, 0)->Name, "second");
  EXPECT_EQ(Item(Root.Items, 0)->Target, nullptr);
  ASSERT_EQ(Item(Root.Items, 0)->Sub.Count(), 1);
  // The kept item never names a target. A reference left over from the discarded Sub would write
  // into freed memory, or into this item if it took the same address.
  EXPECT_EQ(Item(Item(Root.Items, 0)->Sub, 0)->Target, nullptr);
}

TEST_F(ReaderTest, BindsEventsToPublishedMethodsOfTheRoot) {
  TReader::ReadRoot(&Root, FullDescription);
  // Calling an empty handler would fail in its own way, so the binding is asserted first.
  ASSERT_TRUE(Root.OnClick);
  Root.OnClick(&Root);
  TThing* Thing1 = Thing("Thing1");
  ASSERT_TRUE(Thing1->OnPing) << "a child's event bound to a method of the root";
  Thing1->OnPing(Thing1);
  // Both calls land in the same method of the root, and the senders recorded tell them apart.
  EXPECT_THAT(Root.Clicks, ElementsAre(&Root, Thing1));
  ASSERT_TRUE(Root.OnKey);
  // RootKey takes the key by reference and sets it to 0, so the change from 13 to 0 proves that
  // the handler ran and that the argument was not copied on the way.
  int Key = 13;
  Root.OnKey(&Root, Key);
  EXPECT_EQ(Key, 0);
}

TEST_F(ReaderTest, LoadedRunsOnceForEachComponentInCreationOrderRootFirst) {
  TReader::ReadRoot(&Root, FullDescription);
  // Each Loaded sees every property of every component set and every reference resolved.
  EXPECT_THAT(Log, ElementsAre("Loaded Form1 Left=464 Thing1.Count=3 Nested.Count=0 Thing2.Count=5",
                               "Loaded Thing1 Count=3 Target=Thing2 Buddy=Form1 loading",
                               "Loaded Nested Count=0 Target=nil Buddy=Other1 loading",
                               "Loaded Thing2 Count=5 Target=nil Buddy=nil loading"));
  // The setter of Count notes the state it was called in, which can no longer be seen once the
  // read has finished.
  EXPECT_TRUE(Thing("Thing1")->LoadingWhenCountSet) << "properties are set while csLoading is on";
  EXPECT_FALSE(Root.InState(csLoading));
  for (int I = 0; I < Root.ComponentCount(); ++I)
    EXPECT_FALSE(Root.Components(I)->InState(csLoading));
}

TEST_F(ReaderTest, KeywordsNamesAndIdentifiersIgnoreCase) {
  // The lines end in CR LF, so the carriage return must count as blank space and not as part of a
  // value or name. Thing1 also refers to itself, in capitals.
  TReader::ReadRoot(&Root, "OBJECT form1: ttestroot\r\n  LEFT = 1\r\n  visible = TRUE\r\n  align = ALTOP\r\n"
                           "  font.style = [FSBOLD]\r\n  onclick = rootclick\r\n"
                           "  Object Thing1: tthing\r\n    TARGET = THING1\r\n  END\r\nEnd\r\n");
  EXPECT_EQ(Root.Left, 1);
  EXPECT_TRUE(Root.Visible);
  EXPECT_EQ(Root.Align, alTop);
  EXPECT_EQ(Root.Font.Style, tfsBold);
  EXPECT_TRUE(Root.OnClick);
  EXPECT_EQ(Thing("Thing1")->Target, Thing("Thing1"));
}

TEST_F(ReaderTest, ReadsADescriptionStoredAsAResource) {
  // The finder stays set for the rest of the process, so each test that reads resources sets the
  // one it needs.
  SetResourceFinder(FindTestResource);
  ReadComponentResource(&Root, "TTestRoot");
  EXPECT_EQ(Root.Name(), "Stored");
  EXPECT_EQ(Root.Left, 7);
  EXPECT_EQ(Root.Caption, "from a resource");
  // An unknown resource is reported by its own exception type, before there is any text that could
  // raise EReadError.
  EXPECT_THROW(ReadComponentResource(&Root, "NoSuchResource"), EResNotFound);
}

} // namespace
