#include "se_pngimagelist.h"

#include <cstring>

#include "se_picture_rules.h"
#include "typinfo.h"

// ---- TsePngStorageImageItem ----

TsePngStorageImageItem::TsePngStorageImageItem(TCollection* Collection)
    : TCollectionItem(Collection), FPngImage(new TsePngImage()) {
  FName = Format("PngImage%d", Index());
}

TsePngStorageImageItem::~TsePngStorageImageItem() {
  delete FPngImage;
}

void TsePngStorageImageItem::Assign(TPersistent* Source) {
  if (auto* Other = dynamic_cast<TsePngStorageImageItem*>(Source)) {
    FPngImage->Assign(Other->FPngImage);
    FName = Other->FName;
    return;
  }
  TCollectionItem::Assign(Source);
}

void TsePngStorageImageItem::SetPngImage(TsePngImage* Value) {
  FPngImage->Assign(Value);
  Changed(true);
}

std::string TsePngStorageImageItem::GetDisplayName() const {
  return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

// ---- TsePngStorageImageItems ----

TsePngStorageImageItems::TsePngStorageImageItems(TsePngImageStorage* APNGImageList)
    : TCollection(CollectionItemClassOf<TsePngStorageImageItem>()), FPngImageList(APNGImageList) {}

TsePngStorageImageItem* TsePngStorageImageItems::GetItem(int Index) const {
  return static_cast<TsePngStorageImageItem*>(TCollection::GetItem(Index));
}

void TsePngStorageImageItems::SetItem(int Index, TsePngStorageImageItem* Value) {
  TCollection::SetItem(Index, Value);
}

TPersistent* TsePngStorageImageItems::GetOwner() {
  return FPngImageList;
}

// ---- TsePngImageStorage ----

TsePngImageStorage::TsePngImageStorage(TComponent* AOwner)
    : TComponent(AOwner), FPngImages(new TsePngStorageImageItems(this)) {}

TsePngImageStorage::~TsePngImageStorage() {
  delete FPngImages;
  FPngImages = nullptr;
}

void TsePngImageStorage::SetPngImages(TsePngStorageImageItems* Value) {
  FPngImages->Assign(Value);
}

// ---- registration ----

// The stored form of a picture: a 32-bit little-endian byte count, then a complete PNG file.
// Faults raise EPngError rather than EReadError: the reader then adds the line and the property.
static void LoadPictureData(TPngImage& Picture, const std::vector<uint8_t>& Data) {
  const auto Size = static_cast<unsigned long long>(Data.size());
  if (Size < 4)
    throw EPngError(TPngError::StoredLengthMissing,
                    Format("picture data truncated: %llu bytes, too short for its 4-byte length", Size));
  uint32_t Count = static_cast<uint32_t>(Data[0]) | static_cast<uint32_t>(Data[1]) << 8 |
                   static_cast<uint32_t>(Data[2]) << 16 | static_cast<uint32_t>(Data[3]) << 24;
  if (Count > Size - 4)
    throw EPngError(
        TPngError::StoredDataTruncated,
        Format("picture data truncated: its length says %u bytes but only %llu follow", Count, Size - 4));
  if (Count < Size - 4)
    throw EPngError(TPngError::StoredDataTrailing,
                    Format("picture data has %llu bytes after its length, which says %u", Size - 4, Count));
  TCustomMemoryStream Stream(Data.data() + 4, Count);
  Picture.LoadFromStream(&Stream);
  // Refused while the form is read, before its window is shown; left empty, as after a bad file.
  try {
    CheckShowablePicture(Picture);
  } catch (...) {
    Picture.Clear();
    throw;
  }
}

void TsePngImageStorage::RegisterClasses() {
  static const bool Done = [] {
    PublishClass<TPngImage, TPersistent>().Property<std::vector<uint8_t>>(
        "Data", [](TPngImage& P, const std::vector<uint8_t>& Data) { LoadPictureData(P, Data); });
    PublishClass<TsePngImage, TPngImage>();
    PublishClass<TsePngStorageImageItem, TCollectionItem>()
        .Property<std::string>("Name", [](TsePngStorageImageItem& I, const std::string& V) { I.SetName(V); })
        .Object("PngImage", [](TsePngStorageImageItem& I) -> TPersistent* { return I.PngImage(); });
    PublishClass<TsePngStorageImageItems, TCollection>();
    // Left and Top place a non-visual component in the designer only.
    PublishClass<TsePngImageStorage, TComponent>()
        .Collection("PngImages", [](TsePngImageStorage& S) -> TPersistent* { return S.PngImages(); })
        .Property<int>("Left", [](TsePngImageStorage&, int) {})
        .Property<int>("Top", [](TsePngImageStorage&, int) {});
    return true;
  }();
  (void)Done;
}
