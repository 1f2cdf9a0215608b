/*
 * Exercises a storage component that holds a collection of named PNG items. Each test builds its
 * own ownerless storage on the stack, adds items to a collection, then checks names, sizes, copies
 * and raised errors. Pictures are filled through MakeRgba with one callback for colour and one for
 * alpha. Where a test must see change reports, a recording subclass of the collection takes the
 * place of the storage's own.
 */
#include <gtest/gtest.h>

#include "pictures.h"
#include "se_pngimagelist.h"

namespace {

// The cast is unchecked and relies on the collection creating items of this class. The item stays
// in the collection, so callers must not keep the pointer beyond the storage.
TsePngStorageImageItem* AddItem(TsePngImageStorage& S) {
  return static_cast<TsePngStorageImageItem*>(S.PngImages()->Add());
}

TEST(PngStorage, DefaultNamesComeFromTheIndexAtCreationAndSurviveDeletion) {
  TsePngImageStorage S(nullptr);
  for (int I = 0; I < 4; ++I)
    AddItem(S);
  EXPECT_EQ(S.PngImages()->GetItem(3)->Name(), "PngImage3");
  // Removing index 1 moves the later items down one place, so the item created at index 3 now sits
  // at index 2.
  S.PngImages()->Delete(1);
  ASSERT_EQ(S.PngImages()->Count(), 3);
  EXPECT_EQ(S.PngImages()->GetItem(2)->Name(), "PngImage3"); // not renamed
  // The next item is named from its index, 3, which repeats an existing name.
  EXPECT_EQ(AddItem(S)->Name(), "PngImage3");
}

TEST(PngStorage, DisplayNameFallsBackToTheClassName) {
  TsePngImageStorage S(nullptr);
  TsePngStorageImageItem* Item = AddItem(S);
  EXPECT_EQ(Item->DisplayName(), "PngImage0");
  Item->SetName("");
  EXPECT_EQ(Item->DisplayName(), "TsePngStorageImageItem");
}

TEST(PngStorage, SizeOfAnEmptyPictureIsZero) {
  TsePngImageStorage S(nullptr);
  TsePngStorageImageItem* Item = AddItem(S);
  EXPECT_EQ(Item->PngWidth(), 0);
  EXPECT_EQ(Item->PngHeight(), 0);
  // Unequal sides of 7 and 3 make swapped width and height show up.
  MakeRgba(
      *Item->PngImage(), 7, 3, [](int, int) { return 0u; }, [](int, int) { return uint8_t{255}; });
  EXPECT_EQ(Item->PngWidth(), 7);
  EXPECT_EQ(Item->PngHeight(), 3);
}

TEST(PngStorage, AssignCopiesPictureAndNameButNotTheIndex) {
  TsePngImageStorage S(nullptr);
  TsePngStorageImageItem* A = AddItem(S);
  TsePngStorageImageItem* B = AddItem(S);
  // Pixel (1, 0) gets colour 1 * 40 + 0 = 40 and alpha 1 * 255 = 255, while column 0 gets alpha 0,
  // so lost alpha or a wrong column would be noticed.
  MakeRgba(
      *A->PngImage(), 2, 2, [](int X, int Y) { return static_cast<uint32_t>(X * 40 + Y); },
      [](int X, int) { return static_cast<uint8_t>(X * 255); });
  A->SetName("Logo");
  B->Assign(A);
  EXPECT_EQ(B->Name(), "Logo");
  EXPECT_EQ(B->Index(), 1);
  ASSERT_EQ(B->PngWidth(), 2);
  EXPECT_EQ(B->PngImage()->GetPixel(1, 0), A->PngImage()->GetPixel(1, 0));
  EXPECT_EQ(B->PngImage()->AlphaScanline(0)[1], 255);
  // A deep copy: changing the copy leaves the original alone.
  B->PngImage()->SetPixel(0, 0, 0x123456);
  EXPECT_NE(A->PngImage()->GetPixel(0, 0), 0x123456u);
}

TEST(PngStorage, AssignFromAnotherClassFails) {
  TsePngImageStorage S(nullptr);
  TsePngStorageImageItem* Item = AddItem(S);
  // Neither source is an item: one is the picture type an item holds, the other the collection the
  // item lives in.
  TsePngImage Picture;
  EXPECT_THROW(Item->Assign(&Picture), EConvertError);
  EXPECT_THROW(Item->Assign(S.PngImages()), EConvertError);
}

// Records the argument of every Update call in order; null stands for a change of all items.
struct TChangeCounter : TsePngStorageImageItems {
  using TsePngStorageImageItems::TsePngStorageImageItems;
  std::vector<TCollectionItem*> Updates;
  void Update(TCollectionItem* Item) override { Updates.push_back(Item); }
};

TEST(PngStorage, WritingThePictureCopiesItAndReportsAChangeOfAllItems) {
  TsePngImageStorage S(nullptr);
  TChangeCounter Items(&S);
  auto* Item = static_cast<TsePngStorageImageItem*>(Items.Add());
  // Drops anything reported while adding, so the count of 1 below belongs to SetPngImage alone.
  Items.Updates.clear();
  TsePngImage Picture;
  MakeRgba(
      Picture, 3, 3, [](int, int) { return 0x00FF00u; }, [](int, int) { return uint8_t{255}; });
  Item->SetPngImage(&Picture);
  ASSERT_EQ(Items.Updates.size(), 1u);
  EXPECT_EQ(Items.Updates[0], nullptr);
  EXPECT_NE(Item->PngImage(), &Picture);
  EXPECT_EQ(Item->PngImage()->GetPixel(2, 2), 0x00FF00u);
}

TEST(PngStorage, CollectionOwnerIsTheStorageAndIndexErrorsAreListErrors) {
  TsePngImageStorage S(nullptr);
  EXPECT_EQ(S.PngImages()->GetOwner(), &S);
  EXPECT_THROW(S.PngImages()->GetItem(0), EListError);
  AddItem(S);
  // With one item, 1 is the first index past the end.
  EXPECT_THROW(S.PngImages()->GetItem(1), EListError);
  EXPECT_THROW(S.PngImages()->GetItem(-1), EListError);
}

TEST(PngStorage, SetPngImagesCopiesItemByItem) {
  TsePngImageStorage A(nullptr), B(nullptr);
  AddItem(A)->SetName("One");
  AddItem(A)->SetName("Two");
  // B starts with an item of its own. The final count of 2, not 3, shows that the old contents are
  // replaced and not added to.
  AddItem(B);
  B.SetPngImages(A.PngImages());
  ASSERT_EQ(B.PngImages()->Count(), 2);
  EXPECT_EQ(B.PngImages()->GetItem(1)->Name(), "Two");
  EXPECT_NE(B.PngImages()->GetItem(1), A.PngImages()->GetItem(1));
}

} // namespace
