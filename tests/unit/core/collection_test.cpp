// TCollection and TCollectionItem: indexing, deleting, assigning and change reports.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "classes.h"
#include "core_test_classes.h"

using namespace coretest;
using ::testing::ElementsAre;

namespace {

// Its items neither copy into a TTestItem nor give a display name of their own, which lets tests
// reach the base class behaviour for both.
class PlainItems : public TCollection {
public:
  PlainItems() : TCollection(CollectionItemClassOf<TPlainItem>()) {}
};

// A collection holding items a, b, c with values 1, 2, 3.
class CollectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* N : {"a", "b", "c"}) {
      auto* I = Item(Items.Add());
      I->Name = N;
      I->Value = Items.Count();
    }
    // Each Add above left a report. Clearing them lets a test see only the changes it makes
    // itself.
    Items.Updates.clear();
  }
  // Unchecked downcast, valid only for items of a TTestItems; PlainItems creates another class.
  static TTestItem* Item(TCollectionItem* I) { return static_cast<TTestItem*>(I); }
  // Returns the names in index order, so one comparison covers count, order and content.
  std::vector<std::string> Names() const {
    std::vector<std::string> R;
    for (int I = 0; I < Items.Count(); ++I)
      R.push_back(Item(Items.GetItem(I))->Name);
    return R;
  }
  TTestItems Items;
};

TEST_F(CollectionTest, AddCreatesItemsOfTheItemClass) {
  EXPECT_STREQ(Items.ItemClass().Name, "TTestItem");
  ASSERT_EQ(Items.Count(), 3);
  // Index and ID agree only because nothing has been deleted yet; after a deletion they can
  // differ.
  for (int I = 0; I < 3; ++I) {
    TCollectionItem* It = Items.GetItem(I);
    EXPECT_STREQ(It->ClassName(), "TTestItem");
    EXPECT_EQ(It->Index(), I);
    EXPECT_EQ(It->ID(), I);
    EXPECT_EQ(It->Collection(), &Items);
    EXPECT_EQ(It->GetOwner(), &Items);
  }
}

TEST_F(CollectionTest, IndexOutsideTheCollectionRaisesListIndexError) {
  // SetItem gets item 0 as its source, which is valid, so an error can only come from the index
  // under test.
  const std::vector<std::pair<const char*, std::function<void(int)>>> Calls = {
      {"GetItem", [this](int I) { Items.GetItem(I); }},
      {"SetItem", [this](int I) { Items.SetItem(I, Items.GetItem(0)); }},
      {"Delete", [this](int I) { Items.Delete(I); }},
  };
  // With three items, 3 is the first index past the end. The extreme int values would expose a
  // check that overflows or converts the index carelessly.
  for (const auto& [Name, Call] : Calls)
    for (int Index : {-1, 3, 4, INT_MIN, INT_MAX}) {
      SCOPED_TRACE(std::string(Name) + "(" + std::to_string(Index) + ")");
      try {
        Call(Index);
        ADD_FAILURE() << "no error";
      } catch (const EListError& E) {
        EXPECT_EQ(E.Message(), "List index out of bounds (" + std::to_string(Index) + ")");
      }
      // A refused call must leave the collection as it was, which also lets the next index start
      // from the same three items.
      EXPECT_THAT(Names(), ElementsAre("a", "b", "c"));
    }
}

TEST_F(CollectionTest, DeleteKeepsTheOtherItemsInOrder) {
  // The pointer is kept across the deletion to follow the item itself: c moves from index 2 to
  // index 1.
  TCollectionItem* C = Items.GetItem(2);
  Items.Delete(1);
  EXPECT_THAT(Names(), ElementsAre("a", "c"));
  EXPECT_EQ(C->Index(), 1);
  EXPECT_EQ(C->ID(), 2) << "an ID stays with its item";
  // Only two items are left at this point, so an ID taken from the count would be 2 and clash with
  // the one c still holds.
  EXPECT_EQ(Items.Add()->ID(), 3) << "IDs are never reused";
  delete Items.GetItem(0); // freeing an item takes it out of its collection as well
  // The empty name belongs to the item added just above, which was never given one.
  EXPECT_THAT(Names(), ElementsAre("c", ""));
  Items.Clear();
  EXPECT_EQ(Items.Count(), 0);
}

TEST_F(CollectionTest, AssignCopiesItemByItem) {
  TTestItems Dest;
  // This item must be gone after Assign: the count checked below is 3, not 4.
  Item(Dest.Add())->Name = "old";
  Dest.Updates.clear();
  Dest.Assign(&Items);
  ASSERT_EQ(Dest.Count(), 3);
  for (int I = 0; I < 3; ++I) {
    EXPECT_NE(Dest.GetItem(I), Items.GetItem(I)) << "items are copied, not shared";
    EXPECT_EQ(Item(Dest.GetItem(I))->Name, Item(Items.GetItem(I))->Name);
    EXPECT_EQ(Item(Dest.GetItem(I))->Value, I + 1);
  }
  EXPECT_THAT(Dest.Updates, ElementsAre(nullptr)) << "one report for the whole assignment";
  EXPECT_THAT(Names(), ElementsAre("a", "b", "c"));

  // An Assign that emptied the destination before reading the source would lose all three items
  // here.
  Items.Assign(&Items);
  EXPECT_THAT(Names(), ElementsAre("a", "b", "c")) << "assigning to itself changes nothing";
}

TEST_F(CollectionTest, AssignOfItemsThatCannotBeCopiedRaisesAndEndsTheUpdate) {
  PlainItems Plain;
  Plain.Add();
  try {
    Items.Assign(&Plain);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "Cannot assign a TPlainItem to a TTestItem");
  }
  // The error leaves Assign halfway through. An update count stuck above zero would hold back
  // later change reports, so it has to return to 0 on this path too.
  EXPECT_EQ(Items.UpdateCount(), 0);
}

TEST_F(CollectionTest, SetItemCopiesIntoTheItemInPlace) {
  // Pointers held to an item stay valid over SetItem, because the values are copied into the
  // existing object and it is not replaced.
  TCollectionItem* Second = Items.GetItem(1);
  Items.SetItem(1, Items.GetItem(2));
  EXPECT_EQ(Items.GetItem(1), Second);
  EXPECT_THAT(Names(), ElementsAre("a", "c", "c"));
}

TEST_F(CollectionTest, DisplayNameDefaultsToTheClassName) {
  PlainItems Plain;
  EXPECT_EQ(Plain.Add()->DisplayName(), "TPlainItem");
  EXPECT_EQ(Items.GetItem(0)->DisplayName(), "a");
  // A new TTestItem has an empty name, so it shows its class name, whereas the first item shows
  // its own name, a.
  EXPECT_EQ(Items.Add()->DisplayName(), "TTestItem");
}

// One change and the report it must cause. Change runs on the fixture's three items, and the
// indexes in Expected refer to positions before the change.
struct TUpdateCase {
  const char* Name;
  std::function<void(TTestItems&)> Change;
  // Index of the item the single report names, or -1 for a report about all items (nullptr).
  std::vector<int> Expected;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const TUpdateCase& C, std::ostream* OS) {
  *OS << C.Name;
}

class CollectionUpdateTest : public CollectionTest, public ::testing::WithParamInterface<TUpdateCase> {};

TEST_P(CollectionUpdateTest, ReportsTheChangedItemOrNullForAll) {
  // The pointers are taken before the change, so an expected index still means the same item if
  // the change moves or removes others. They are only compared afterwards, never followed, since
  // Delete and Clear free items.
  std::vector<TCollectionItem*> Before;
  for (int I = 0; I < Items.Count(); ++I)
    Before.push_back(Items.GetItem(I));
  GetParam().Change(Items);
  std::vector<TCollectionItem*> Expected;
  for (int I : GetParam().Expected)
    Expected.push_back(I < 0 ? nullptr : Before[static_cast<size_t>(I)]);
  EXPECT_EQ(Items.Updates, Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CollectionUpdateTest,
    ::testing::Values(TUpdateCase{"Add", [](TTestItems& C) { C.Add(); }, {-1}},
                      TUpdateCase{"OneItemChanged",
                                  [](TTestItems& C) { static_cast<TTestItem*>(C.GetItem(1))->Touch(false); },
                                  {1}},
                      TUpdateCase{"ItemReportsAllChanged",
                                  [](TTestItems& C) { static_cast<TTestItem*>(C.GetItem(1))->Touch(true); },
                                  {-1}},
                      TUpdateCase{"Delete", [](TTestItems& C) { C.Delete(0); }, {-1}},
                      TUpdateCase{"Clear", [](TTestItems& C) { C.Clear(); }, {-1}},
                      TUpdateCase{"NestedUpdateReportsOnceAtTheEnd",
                                  [](TTestItems& C) {
                                    // Two calls bring the nesting depth to 2. The first EndUpdate
                                    // lowers it to 1 and stays silent; the second reaches 0 and
                                    // sends the one report. That report is null, although one of
                                    // the three changes concerned a single item.
                                    C.BeginUpdate();
                                    C.BeginUpdate();
                                    C.Add();
                                    static_cast<TTestItem*>(C.GetItem(0))->Touch(false);
                                    C.Delete(1);
                                    C.EndUpdate();
                                    EXPECT_TRUE(C.Updates.empty()) << "reported before the outer EndUpdate";
                                    C.EndUpdate();
                                  },
                                  {-1}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
