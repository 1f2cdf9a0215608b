// The object model the program is built on: persistent objects, owned components and collections.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sysutils.h"

// Gives a class its own name for messages and the description reader.
#define SPLASH_CLASS(Name)                                                                                   \
public:                                                                                                      \
  static const char* StaticClassName() {                                                                     \
    return #Name;                                                                                            \
  }                                                                                                          \
  const char* ClassName() const override {                                                                   \
    return #Name;                                                                                            \
  }                                                                                                          \
                                                                                                             \
private:

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
  static const char* StaticClassName() { return "TObject"; }
  virtual const char* ClassName() const { return "TObject"; }
};

// A checked conversion: nullptr stays nullptr, anything of the wrong class raises EInvalidCast.
template <class T> T* As(TObject* Obj) {
  if (!Obj)
    return nullptr;
  if (auto* Result = dynamic_cast<T*>(Obj))
    return Result;
  throw EInvalidCast("Invalid class typecast");
}

class TPersistent : public TObject {
  SPLASH_CLASS(TPersistent)
public:
  // Copies Source into this object; classes that know neither side raise the cannot-assign error.
  virtual void Assign(TPersistent* Source);
  // The object this one is stored under (a collection's item answers its collection).
  virtual TPersistent* GetOwner() { return nullptr; }

protected:
  virtual void AssignTo(TPersistent* Dest);
  [[noreturn]] void AssignError(TPersistent* Source);
};

enum TComponentStateFlag : uint32_t {
  csLoading = 1u << 0,
  csReading = 1u << 1,
  csWriting = 1u << 2,
  csDestroying = 1u << 3,
  csDesigning = 1u << 4,
  csFreeNotification = 1u << 5,
};
using TComponentState = uint32_t;

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
  SPLASH_CLASS(TComponent)
public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  // Names are identifiers, unique (ignoring case) among the components of one owner.
  void SetName(const std::string& NewName);

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;
  TComponent* FindComponent(const std::string& AName) const;
  int ComponentIndex() const;

  TComponentState ComponentState() const { return FComponentState; }
  bool InState(TComponentStateFlag Flag) const { return (FComponentState & Flag) != 0; }
  // Owned components follow, and a component inserted later into a designing owner designs too.
  void SetDesigning(bool Value);
  // Marks the component as being read from a description (cleared by Loaded).
  void SetLoading(bool Value);

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Asks to be told (through Notification opRemove) when AComponent is freed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);
  // Frees the owned components, last created first. Classes whose destructor must run while
  // their own members are intact call this themselves before those members go.
  void DestroyComponents();
  // Marks this component and everything it owns as going, so notifications seen during the
  // teardown can tell it is no time to do work.
  void Destroying();

  TPersistent* GetOwner() override { return FOwner; }

  // Runs once the description that created this component has been read completely.
  virtual void Loaded();
  virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void ForgetFreeNotifier(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FComponentState = 0;
};

class TCollection;

class TCollectionItem : public TPersistent {
  SPLASH_CLASS(TCollectionItem)
public:
  explicit TCollectionItem(TCollection* ACollection);
  ~TCollectionItem() override;

  TCollection* Collection() const { return FCollection; }
  int Index() const;
  int ID() const { return FID; }
  std::string DisplayName() const { return GetDisplayName(); }
  TPersistent* GetOwner() override;

protected:
  // What a designer lists for the item; by default the class name.
  virtual std::string GetDisplayName() const { return ClassName(); }
  // Reports a change of this item, or of all items when AllItems is true.
  void Changed(bool AllItems);

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

// What a collection creates its items as.
struct TCollectionItemClass {
  const char* Name;
  TCollectionItem* (*Create)(TCollection* Owner);
};

template <class T> TCollectionItemClass CollectionItemClassOf() {
  return {T::StaticClassName(), [](TCollection* C) -> TCollectionItem* { return new T(C); }};
}

class TCollection : public TPersistent {
  SPLASH_CLASS(TCollection)
public:
  explicit TCollection(TCollectionItemClass ItemClass);
  ~TCollection() override;

  const TCollectionItemClass& ItemClass() const { return FItemClass; }
  TCollectionItem* Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  // Indexed access; an index outside the collection raises the list index error.
  TCollectionItem* GetItem(int Index) const;
  void SetItem(int Index, TCollectionItem* Value);
  void Delete(int Index);
  void Clear();
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  void Assign(TPersistent* Source) override;

  // Called on every change; Item is the changed item, or nullptr when the change concerns all items.
  virtual void Update(TCollectionItem* Item);

protected:
  void Changed();

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);

  TCollectionItemClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  int FUpdateCount = 0;
  int FNextID = 0;
};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
  SPLASH_CLASS(TStream)
public:
  // Reads up to Count bytes; returns how many were read.
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
  int64_t Size();
  // Reads exactly Count bytes or raises EReadError.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  int64_t CopyFrom(TStream* Source, int64_t Count);
};

// A stream over bytes it does not own (a resource, a linked-in table); read-only.
class TCustomMemoryStream : public TStream {
  SPLASH_CLASS(TCustomMemoryStream)
public:
  TCustomMemoryStream() = default;
  TCustomMemoryStream(const void* Data, int64_t Size) { SetPointer(Data, Size); }
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  const uint8_t* Memory() const { return FData; }

protected:
  void SetPointer(const void* Data, int64_t Size);
  const uint8_t* FData = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

class TMemoryStream : public TStream {
  SPLASH_CLASS(TMemoryStream)
public:
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  const uint8_t* Memory() const { return FData.data(); }
  void SetSize(int64_t NewSize);
  void Clear() {
    FData.clear();
    FPosition = 0;
  }
  const std::vector<uint8_t>& Bytes() const { return FData; }

private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

// The bytes of a resource carried inside the program (an RCDATA resource on Windows, a
// linked-in table elsewhere); an unknown name raises EResNotFound.
class TResourceStream : public TCustomMemoryStream {
  SPLASH_CLASS(TResourceStream)
public:
  explicit TResourceStream(const std::string& ResName);
};

// Finds a resource by name: true with its bytes, false when there is none.
using TResourceFinder = bool (*)(const std::string& Name, const uint8_t** Data, size_t* Size);
// Where TResourceStream looks resources up (the application sets the backend's lookup); until
// set, no resource is found.
void SetResourceFinder(TResourceFinder Finder);
