/*
 * Gives the shared test classes their behaviour and publishes them, so that a text description can
 * create them and set their members by name. RegisterTestClasses has to run before a description
 * is read: it ties each published name to a small setter or getter that works directly on the
 * public fields. Once values are in place, the Loaded overrides append a summary of what they see
 * to Log, which tests compare with the order and state they expect. FindTestResource stands apart
 * from this and serves two fixed resources from static memory.
 */
#include "core_test_classes.h"

#include <cstring>

namespace coretest {

std::vector<std::string> Log;

// A null Source fails the cast just as a foreign class does, so both go to the inherited Assign,
// which either finds another way to copy or raises.
void TTestFont::Assign(TPersistent* Source) {
  if (auto* F = dynamic_cast<TTestFont*>(Source)) {
    Name = F->Name;
    Size = F->Size;
    Style = F->Style;
    Color = F->Color;
    return;
  }
  TPersistent::Assign(Source);
}

// The item class is handed over here and not in the header, because TTestItem is declared after
// TTestItems and itself holds a TTestItems by value.
TTestItems::TTestItems() : TCollection(CollectionItemClassOf<TTestItem>()) {}

void TTestItem::Assign(TPersistent* Source) {
  if (auto* I = dynamic_cast<TTestItem*>(Source)) {
    Name = I->Name;
    Value = I->Value;
    Data = I->Data;
    // Only the pointer is copied, so both items refer to the same TThing afterwards.
    Target = I->Target;
    return;
  }
  TPersistent::Assign(Source);
}

// Lets a log line show an unset reference as "nil", while a component without a name gives an
// empty string.
static std::string NameOf(const TComponent* C) {
  return C ? C->Name() : "nil";
}

// Logs before the inherited call, so " loading" tells the state on entry. A Thing1 with Count 3
// and Target Thing2 gives "Loaded Thing1 Count=3 Target=Thing2 Buddy=nil", with " loading" added
// if csLoading is set.
void TThing::Loaded() {
  // What Loaded sees must be final: every property set and every reference resolved.
  Log.push_back("Loaded " + Name() + " Count=" + std::to_string(Count) + " Target=" + NameOf(Target) +
                " Buddy=" + NameOf(Buddy) + (InState(csLoading) ? " loading" : ""));
  TComponent::Loaded();
}

void TThing::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Drops references to a component that is going away, which would otherwise dangle. Only
  // addresses are compared; AComponent itself is not read here.
  if (Operation == opRemove) {
    if (AComponent == Target)
      Target = nullptr;
    // Tested separately from Target, since both may point to the same component and then both must
    // be cleared.
    if (AComponent == Buddy)
      Buddy = nullptr;
  }
}

void TTestRoot::Loaded() {
  std::string Line = "Loaded " + Name() + " Left=" + std::to_string(Left);
  // Lists the counts of the TThing children, so the line proves what the root could already see of
  // them, as in "Loaded Form1 Left=7 Thing1.Count=3". Components of other classes are skipped.
  for (int I = 0; I < ComponentCount(); ++I)
    if (auto* T = dynamic_cast<TThing*>(Components(I)))
      Line += " " + T->Name() + ".Count=" + std::to_string(T->Count);
  Log.push_back(Line);
  TComponent::Loaded();
}

void RegisterTestClasses() {
  // A function-local static is initialised once, even with concurrent callers, so repeated calls
  // do not publish a class twice.
  static const bool Done = [] {
    // Style arrives as one mask of tfs bits: fsBold with fsUnderline is 1 + 4 = 5.
    PublishClass<TTestFont, TPersistent>()
        .Property<std::string>("Name", [](TTestFont& F, const std::string& V) { F.Name = V; })
        .Property<int>("Size", [](TTestFont& F, int V) { F.Size = V; })
        .Set("Style", {{"fsBold", tfsBold}, {"fsItalic", tfsItalic}, {"fsUnderline", tfsUnderline}},
             [](TTestFont& F, uint32_t V) { F.Style = V; })
        .Enum(
            "Color", {{"clBlack", 0}, {"clRed", 0xFF}}, [](TTestFont& F, int64_t V) { F.Color = V; }, true);

    PublishClass<TTestItems, TCollection>();
    // Sub has a getter instead of a setter: it hands out the address of the collection inside the
    // item, which is then filled in place.
    PublishClass<TTestItem, TCollectionItem>()
        .Property<std::string>("Name", [](TTestItem& I, const std::string& V) { I.Name = V; })
        .Property<int>("Value", [](TTestItem& I, int V) { I.Value = V; })
        .Property<std::vector<uint8_t>>("Data",
                                        [](TTestItem& I, const std::vector<uint8_t>& V) { I.Data = V; })
        .Reference<TThing>("Target", [](TTestItem& I, TThing* V) { I.Target = V; })
        .Collection("Sub", [](TTestItem& I) -> TPersistent* { return &I.Sub; });
    PublishClass<TPlainItem, TCollectionItem>();

    // Count goes through SetCount, not straight to the field, so that LoadingWhenCountSet records
    // whether csLoading was on when the value arrived.
    PublishClass<TThing, TComponent>()
        .Property<int>("Count", [](TThing& T, int V) { T.SetCount(V); })
        .Reference<TThing>("Target", [](TThing& T, TThing* V) { T.Target = V; })
        .Reference<TComponent>("Buddy", [](TThing& T, TComponent* V) { T.Buddy = V; })
        .Collection("Items", [](TThing& T) -> TPersistent* { return &T.Items; })
        .Event<TTestNotifyEvent>("OnPing", [](TThing& T, const TTestNotifyEvent& E) { T.OnPing = E; });
    // A component that is no TThing, which makes it the wrong class for a TThing reference or
    // field.
    PublishClass<TOther, TComponent>();

    // The setter types set the accepted ranges: Small is a uint8_t, so 255 fits and 256 is
    // refused. Spare's getter returns nullptr until a test sets it, which is how a path such as
    // Spare.Name meets an object that is not set.
    PublishClass<TTestRoot, TComponent>()
        .Property<int>("Left", [](TTestRoot& R, int V) { R.Left = V; })
        .Property<int>("Top", [](TTestRoot& R, int V) { R.Top = V; })
        .Property<int64_t>("Tag", [](TTestRoot& R, int64_t V) { R.Tag = V; })
        .Property<uint8_t>("Small", [](TTestRoot& R, uint8_t V) { R.Small = V; })
        .Property<uint64_t>("Huge", [](TTestRoot& R, uint64_t V) { R.Huge = V; })
        .Property<std::string>("Caption", [](TTestRoot& R, const std::string& V) { R.Caption = V; })
        .Property<bool>("Visible", [](TTestRoot& R, bool V) { R.Visible = V; })
        .Enum("Align", {{"alNone", alNone}, {"alTop", alTop}, {"alClient", alClient}},
              [](TTestRoot& R, int64_t V) { R.Align = static_cast<TTestAlign>(V); })
        .Enum(
            "Color", {{"clBlack", 0}, {"clRed", 0xFF}}, [](TTestRoot& R, int64_t V) { R.Color = V; }, true)
        .Object("Font", [](TTestRoot& R) -> TPersistent* { return &R.Font; })
        .Object("Spare", [](TTestRoot& R) -> TPersistent* { return R.Spare; })
        .Collection("Items", [](TTestRoot& R) -> TPersistent* { return &R.Items; })
        .Property<std::vector<uint8_t>>("Data",
                                        [](TTestRoot& R, const std::vector<uint8_t>& V) { R.Data = V; })
        .Event<TTestNotifyEvent>("OnClick", [](TTestRoot& R, const TTestNotifyEvent& E) { R.OnClick = E; })
        .Event<TTestKeyEvent>("OnKey", [](TTestRoot& R, const TTestKeyEvent& E) { R.OnKey = E; })
        .Field<TThing>("Thing1", [](TTestRoot& R, TThing* T) { R.Thing1 = T; })
        .Method<TTestNotifyEvent>("RootClick", &TTestRoot::RootClick)
        .Method<TTestKeyEvent>("RootKey", &TTestRoot::RootKey);
    return true;
  }();
  (void)Done;
}

} // namespace coretest

// The program's resources come from the backend; the core tests look theirs up here.
bool coretest::FindTestResource(const std::string& Name, const uint8_t** Data, size_t* Size) {
  // Both resources are static because the caller receives pointers into them, which must stay
  // valid after the return and must not be freed. The description's size comes from strlen and so
  // leaves out the terminating zero.
  static const char Description[] =
      "object Stored: TTestRoot\n  Left = 7\n  Caption = 'from a resource'\nend\n";
  static const uint8_t Blob[] = {1, 2, 3, 4, 5};
  if (SameText(Name, "TTESTROOT")) {
    *Data = reinterpret_cast<const uint8_t*>(Description);
    *Size = std::strlen(Description);
    return true;
  }
  if (SameText(Name, "BLOB")) {
    *Data = Blob;
    *Size = sizeof Blob;
    return true;
  }
  // An unknown name leaves *Data and *Size untouched, so callers must look at the result first.
  return false;
}
