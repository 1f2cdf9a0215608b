// Named PNG pictures kept inside the form description.
#pragma once
#include <string>

#include "canvas.h"
#include "classes.h"
#include "se_pngimage.h"

class TsePngImageStorage;

class TsePngStorageImageItem : public TCollectionItem {
  SPLASH_CLASS(TsePngStorageImageItem)
public:
  // Appends itself to Collection and takes the default name "PngImage<index>".
  explicit TsePngStorageImageItem(TCollection* Collection);
  ~TsePngStorageImageItem() override;

  void Assign(TPersistent* Source) override;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  TsePngImage* PngImage() const { return FPngImage; }
  // Copies Value into the item's own picture and reports a change concerning all items.
  void SetPngImage(TsePngImage* Value);
  int PngWidth() const { return FPngImage->Empty() ? 0 : FPngImage->Width(); }
  int PngHeight() const { return FPngImage->Empty() ? 0 : FPngImage->Height(); }

protected:
  void AssignTo(TPersistent* Dest) override { TCollectionItem::AssignTo(Dest); }
  std::string GetDisplayName() const override;

private:
  TsePngImage* FPngImage;
  std::string FName;
};

class TsePngStorageImageItems : public TCollection {
  SPLASH_CLASS(TsePngStorageImageItems)
public:
  explicit TsePngStorageImageItems(TsePngImageStorage* APNGImageList);
  TsePngStorageImageItem* GetItem(int Index) const;
  void SetItem(int Index, TsePngStorageImageItem* Value);
  TsePngStorageImageItem* Items(int Index) const { return GetItem(Index); }
  TPersistent* GetOwner() override;

private:
  TsePngImageStorage* FPngImageList;
};

class TsePngImageStorage : public TComponent {
  SPLASH_CLASS(TsePngImageStorage)
public:
  explicit TsePngImageStorage(TComponent* AOwner);
  ~TsePngImageStorage() override;

  TsePngStorageImageItems* PngImages() const { return FPngImages; }
  // Copies Value's items into the storage's own collection.
  void SetPngImages(TsePngStorageImageItems* Value);

  // Draws picture Index with its top-left corner at (X, Y), greyed to half opacity when not Enabled.
  void Draw(int Index, TCanvas* Canvas, int X, int Y, bool Enabled);

  // Makes the storage and its picture classes known to the description reader.
  static void RegisterClasses();

private:
  TsePngStorageImageItems* FPngImages;
};

// Turns Picture into its disabled look in place: alpha scaled by (Level + 1) / 256.
void MakeDisabledImage(TsePngImage* Picture, uint8_t Level);
