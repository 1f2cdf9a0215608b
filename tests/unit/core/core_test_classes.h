// Test-only classes published to the class registry, shared by the core tests.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classes.h"
#include "typinfo.h"

namespace coretest {

// What the test classes report (Loaded, notifications, destruction), in the order it happened.
// Each test that looks at it clears it first.
extern std::vector<std::string> Log;

using TTestNotifyEvent = std::function<void(TObject* Sender)>;
using TTestKeyEvent = std::function<void(TObject* Sender, int& Key)>;

enum TTestAlign { alNone, alTop, alClient };
enum TTestFontStyle : uint32_t { tfsBold = 1, tfsItalic = 2, tfsUnderline = 4 };

// A sub-object reached through dotted paths (Font.Name).
class TTestFont : public TPersistent {
  SPLASH_CLASS(TTestFont)
public:
  std::string Name = "Default";
  int Size = 8;
  uint32_t Style = 0;
  int64_t Color = 0;
  void Assign(TPersistent* Source) override;
};

class TThing;

// Records every Update it receives: the item, or nullptr for "all items".
class TTestItems : public TCollection {
  SPLASH_CLASS(TTestItems)
public:
  TTestItems();
  std::vector<TCollectionItem*> Updates;
  void Update(TCollectionItem* Item) override { Updates.push_back(Item); }
};

class TTestItem : public TCollectionItem {
  SPLASH_CLASS(TTestItem)
public:
  using TCollectionItem::TCollectionItem;
  std::string Name;
  int Value = 0;
  std::vector<uint8_t> Data;
  TThing* Target = nullptr;
  TTestItems Sub; // lets items nest collections
  void Assign(TPersistent* Source) override;
  void Touch(bool AllItems) { Changed(AllItems); }

protected:
  std::string GetDisplayName() const override {
    return Name.empty() ? TCollectionItem::GetDisplayName() : Name;
  }
};

// An item class that keeps the default display name.
class TPlainItem : public TCollectionItem {
  SPLASH_CLASS(TPlainItem)
public:
  using TCollectionItem::TCollectionItem;
};

class TThing : public TComponent {
  SPLASH_CLASS(TThing)
public:
  using TComponent::TComponent;
  TThing* Target = nullptr;
  TComponent* Buddy = nullptr;
  int Count = 0;
  bool LoadingWhenCountSet = false;
  TTestItems Items;
  TTestNotifyEvent OnPing;
  void SetCount(int Value) {
    Count = Value;
    LoadingWhenCountSet = InState(csLoading);
  }
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
};

class TOther : public TComponent {
  SPLASH_CLASS(TOther)
public:
  using TComponent::TComponent;
};

// The root of the test descriptions: published values of every kind, a sub-object, a collection,
// events, a published field and published methods.
class TTestRoot : public TComponent {
  SPLASH_CLASS(TTestRoot)
public:
  using TComponent::TComponent;
  int Left = 0;
  int Top = 0;
  int64_t Tag = 0;
  uint8_t Small = 0;
  uint64_t Huge = 0;
  std::string Caption;
  bool Visible = false;
  TTestAlign Align = alNone;
  int64_t Color = 0;
  TTestFont Font;
  TTestFont* Spare = nullptr; // a sub-object property that is not set
  TTestItems Items;
  std::vector<uint8_t> Data;
  TTestNotifyEvent OnClick;
  TTestKeyEvent OnKey;
  TThing* Thing1 = nullptr; // published field

  std::vector<TObject*> Clicks;
  void RootClick(TObject* Sender) { Clicks.push_back(Sender); }
  void RootKey(TObject*, int& Key) { Key = 0; }
  void Loaded() override;
};

// Publishes the classes above (once; later calls do nothing).
void RegisterTestClasses();
// The resources of the core tests: TTESTROOT (a description of a TTestRoot) and BLOB (1 to 5).
bool FindTestResource(const std::string& Name, const uint8_t** Data, size_t* Size);

} // namespace coretest
