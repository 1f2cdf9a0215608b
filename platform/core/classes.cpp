#include "classes.h"

#include "typinfo.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>

// ---- TPersistent ----

void TPersistent::Assign(TPersistent* Source) {
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) {
  if (Dest)
    Dest->AssignError(this);
  throw EConvertError("Cannot assign to nil");
}

void TPersistent::AssignError(TPersistent* Source) {
  const char* SourceName = Source ? Source->ClassName() : "nil";
  throw EConvertError(Format("Cannot assign a %s to a %s", SourceName, ClassName()));
}

// ---- TComponent ----

static bool IsValidIdent(const std::string& S) {
  if (S.empty())
    return false;
  auto First = static_cast<unsigned char>(S[0]);
  if (!(std::isalpha(First) || First == '_'))
    return false;
  return std::all_of(S.begin(), S.end(), [](char C) {
    auto U = static_cast<unsigned char>(C);
    return std::isalnum(U) || U == '_';
  });
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner)
    AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Tell everyone who asked that this component is going, then forget them.
  while (!FFreeNotifies.empty()) {
    TComponent* Other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    Other->ForgetFreeNotifier(this);
    Other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner)
    FOwner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& NewName) {
  if (NewName == FName)
    return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EConvertError(Format("'%s' is not a valid component name", NewName.c_str()));
  if (FOwner && !NewName.empty()) {
    TComponent* Existing = FOwner->FindComponent(NewName);
    if (Existing && Existing != this)
      throw EConvertError(Format("A component named %s already exists", NewName.c_str()));
  }
  FName = NewName;
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    RaiseListIndexError(Index);
  return FComponents[static_cast<size_t>(Index)];
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  if (AName.empty())
    return nullptr;
  for (TComponent* C : FComponents)
    if (SameText(C->FName, AName))
      return C;
  return nullptr;
}

int TComponent::ComponentIndex() const {
  if (!FOwner)
    return -1;
  auto& List = FOwner->FComponents;
  auto It = std::find(List.begin(), List.end(), this);
  return It == List.end() ? -1 : static_cast<int>(It - List.begin());
}

void TComponent::SetDesigning(bool Value) {
  if (Value)
    FComponentState |= csDesigning;
  else
    FComponentState &= ~static_cast<uint32_t>(csDesigning);
  for (TComponent* C : FComponents)
    C->SetDesigning(Value);
}

void TComponent::Destroying() {
  if (InState(csDestroying))
    return;
  FComponentState |= csDestroying;
  for (TComponent* C : FComponents)
    C->Destroying();
}

void TComponent::SetLoading(bool Value) {
  if (Value)
    FComponentState |= csLoading | csReading;
  else
    FComponentState &= ~static_cast<uint32_t>(csLoading | csReading);
}

void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  AComponent->FOwner = nullptr;
  auto It = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (It != FComponents.end())
    FComponents.erase(It);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner == this)
    return;
  if (!AComponent->FName.empty() && FindComponent(AComponent->FName))
    throw EConvertError(Format("A component named %s already exists", AComponent->FName.c_str()));
  if (AComponent->FOwner)
    AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  if (InState(csDesigning))
    AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this)
    return;
  Notification(AComponent, opRemove);
  // The owner's published field of the same name must not outlive the component.
  if (!AComponent->FName.empty())
    ClearPublishedField(this, AComponent->FName);
  Remove(AComponent);
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this)
    return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
    FFreeNotifies.push_back(AComponent);
  if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this) ==
      AComponent->FFreeNotifies.end())
    AComponent->FFreeNotifies.push_back(this);
  FComponentState |= csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent)
    return;
  ForgetFreeNotifier(AComponent);
  AComponent->ForgetFreeNotifier(this);
}

void TComponent::ForgetFreeNotifier(TComponent* AComponent) {
  auto It = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
  if (It != FFreeNotifies.end())
    FFreeNotifies.erase(It);
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* Instance = FComponents.back();
    RemoveComponent(Instance);
    delete Instance;
  }
}

void TComponent::Loaded() {
  SetLoading(false);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // Both sides forget the registration: a one-sided forget would leave AComponent holding a
  // pointer to this component, used when either is freed later.
  if (Operation == opRemove && AComponent)
    RemoveFreeNotification(AComponent);
  // Copy: a notified component may free others in response.
  std::vector<TComponent*> Owned = FComponents;
  for (TComponent* C : Owned)
    if (std::find(FComponents.begin(), FComponents.end(), C) != FComponents.end())
      C->Notification(AComponent, Operation);
}

// ---- TCollectionItem / TCollection ----

TCollectionItem::TCollectionItem(TCollection* ACollection) {
  if (ACollection)
    ACollection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
  if (FCollection)
    FCollection->RemoveItem(this);
}

int TCollectionItem::Index() const {
  if (!FCollection)
    return -1;
  auto& Items = FCollection->FItems;
  auto It = std::find(Items.begin(), Items.end(), this);
  return It == Items.end() ? -1 : static_cast<int>(It - Items.begin());
}

TPersistent* TCollectionItem::GetOwner() {
  return FCollection;
}

void TCollectionItem::Changed(bool AllItems) {
  if (FCollection && FCollection->FUpdateCount == 0)
    FCollection->Update(AllItems ? nullptr : this);
}

TCollection::TCollection(TCollectionItemClass ItemClass) : FItemClass(ItemClass) {}

TCollection::~TCollection() {
  FUpdateCount = 1; // no change reports while tearing down
  while (!FItems.empty())
    delete FItems.back();
}

TCollectionItem* TCollection::Add() {
  TCollectionItem* Item = FItemClass.Create(this);
  Changed();
  return Item;
}

TCollectionItem* TCollection::GetItem(int Index) const {
  if (Index < 0 || Index >= Count())
    RaiseListIndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TCollection::SetItem(int Index, TCollectionItem* Value) {
  GetItem(Index)->Assign(Value);
}

void TCollection::Delete(int Index) {
  delete GetItem(Index);
}

void TCollection::Clear() {
  if (FItems.empty())
    return;
  BeginUpdate();
  while (!FItems.empty())
    delete FItems.back();
  EndUpdate();
}

void TCollection::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0)
    Changed();
}

void TCollection::Assign(TPersistent* Source) {
  if (auto* Other = dynamic_cast<TCollection*>(Source)) {
    if (Other == this)
      return;
    BeginUpdate();
    try {
      Clear();
      for (TCollectionItem* Item : Other->FItems)
        Add()->Assign(Item);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Changed() {
  if (FUpdateCount == 0)
    Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  Item->FID = FNextID++;
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  if (It == FItems.end())
    return;
  FItems.erase(It);
  Item->FCollection = nullptr;
  Changed();
}

// ---- Streams ----

int64_t TStream::Size() {
  int64_t Pos = Seek(0, soCurrent);
  int64_t End = Seek(0, soEnd);
  Seek(Pos, soBeginning);
  return End;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count < 0 || Read(Buffer, Count) != Count)
    throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count < 0 || Write(Buffer, Count) != Count)
    throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream* Source, int64_t Count) {
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  uint8_t Chunk[8192];
  int64_t Left = Count;
  while (Left > 0) {
    int64_t N = std::min<int64_t>(Left, sizeof Chunk);
    Source->ReadBuffer(Chunk, N);
    WriteBuffer(Chunk, N);
    Left -= N;
  }
  return Count;
}

static int64_t ResolveSeek(int64_t Offset, TSeekOrigin Origin, int64_t Pos, int64_t Size) {
  int64_t Base = Origin == soBeginning ? 0 : Origin == soCurrent ? Pos : Size;
  if ((Offset > 0 && Base > std::numeric_limits<int64_t>::max() - Offset) || Base + Offset < 0)
    throw EStreamError("Invalid stream position");
  return Base + Offset;
}

void TCustomMemoryStream::SetPointer(const void* Data, int64_t Size) {
  FData = static_cast<const uint8_t*>(Data);
  FSize = Size;
  FPosition = 0;
}

int64_t TCustomMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition >= FSize)
    return 0;
  int64_t N = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, FData + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

int64_t TCustomMemoryStream::Write(const void*, int64_t) {
  throw EStreamError("Can't write to a read-only memory stream");
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FPosition = ResolveSeek(Offset, Origin, FPosition, FSize);
  return FPosition;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  auto Size = static_cast<int64_t>(FData.size());
  if (Count <= 0 || FPosition >= Size)
    return 0;
  int64_t N = std::min(Count, Size - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

// Grows or shrinks Data to NewSize bytes, raising EStreamError for a size memory cannot hold:
// NewSize may not even fit size_t on a 32-bit build, where a plain cast would wrap to a small size.
static void ResizeBytes(std::vector<uint8_t>& Data, int64_t NewSize) {
  if (NewSize < 0 || static_cast<uint64_t>(NewSize) > Data.max_size())
    throw EStreamError("Out of memory while expanding memory stream");
  try {
    Data.resize(static_cast<size_t>(NewSize));
  } catch (const std::bad_alloc&) {
    throw EStreamError("Out of memory while expanding memory stream");
  }
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0)
    return 0;
  if (FPosition > std::numeric_limits<int64_t>::max() - Count)
    throw EStreamError("Out of memory while expanding memory stream");
  int64_t End = FPosition + Count;
  if (static_cast<uint64_t>(End) > FData.size())
    ResizeBytes(FData, End);
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition += Count;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FPosition = ResolveSeek(Offset, Origin, FPosition, static_cast<int64_t>(FData.size()));
  return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0)
    throw EStreamError("Invalid stream size");
  ResizeBytes(FData, NewSize);
  if (FPosition > NewSize)
    FPosition = NewSize;
}

namespace {
TResourceFinder ResourceFinder = nullptr;
} // namespace

void SetResourceFinder(TResourceFinder Finder) {
  ResourceFinder = Finder;
}

TResourceStream::TResourceStream(const std::string& ResName) {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  if (!ResourceFinder || !ResourceFinder(ResName, &Data, &Size))
    throw EResNotFound(Format("Resource %s not found", ResName.c_str()));
  SetPointer(Data, static_cast<int64_t>(Size));
}
