/*
 * Keeps the process-wide table of published classes and converts description values to C++ ones.
 * Registering a class creates or resets its record and links it to its parent's; lookups then
 * climb those links from the class upward, ignoring case. A parent must therefore be registered
 * before its descendants, and only a few base classes are there from the start. Each conversion
 * checks the value's kind and raises EConvertError saying what was expected and what was found.
 */
#include "typinfo.h"

#include <cctype>
#include <map>
#include <memory>

const char* TValue::KindName(TKind K) {
  switch (K) {
  case vkInteger:
    return "an integer";
  case vkIdent:
    return "an identifier";
  case vkString:
    return "a string";
  case vkSet:
    return "a set";
  case vkBinary:
    return "binary data";
  case vkCollection:
    return "a collection";
  }
  return "a value";
}

// The nearest class wins, so a property published again in a descendant hides the inherited one.
// The result points into that class's Props, so publishing more properties there may invalidate
// it.
const TPropInfo* TClassInfo::FindProp(const std::string& PropName) const {
  for (const TClassInfo* C = this; C; C = C->Parent)
    for (const TPropInfo& P : C->Props)
      if (SameText(P.Name, PropName))
        return &P;
  return nullptr;
}

const TPropInfo* TClassInfo::FindField(const std::string& FieldName) const {
  for (const TClassInfo* C = this; C; C = C->Parent)
    for (const TPropInfo& P : C->Fields)
      if (SameText(P.Name, FieldName))
        return &P;
  return nullptr;
}

const TMethodInfo* TClassInfo::FindMethod(const std::string& MethodName) const {
  for (const TClassInfo* C = this; C; C = C->Parent)
    for (const TMethodInfo& M : C->Methods)
      if (SameText(M.Name, MethodName))
        return &M;
  return nullptr;
}

// A class counts as inheriting from itself.
bool TClassInfo::InheritsFrom(const std::string& ClassName) const {
  for (const TClassInfo* C = this; C; C = C->Parent)
    if (SameText(C->Name, ClassName))
      return true;
  return false;
}

namespace {
struct TRegistry {
  // Each record has its own heap block, so Parent pointers and the references Register returns
  // stay valid as classes are added.
  std::map<std::string, std::unique_ptr<TClassInfo>> Classes; // keyed by lower-case name
};

std::string Lower(const std::string& S) {
  std::string R = S;
  for (char& C : R)
    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return R;
}

// Built on the first call, so the base classes are in place even when registration runs during
// static initialisation.
TRegistry& Registry() {
  static TRegistry R = [] {
    TRegistry Init;
    auto Add = [&Init](const char* Name, const char* Parent) {
      auto Info = std::make_unique<TClassInfo>();
      Info->Name = Name;
      if (Parent)
        Info->Parent = Init.Classes.at(Lower(Parent)).get();
      Init.Classes[Lower(Name)] = std::move(Info);
    };
    // Parents go first: at() throws for a name not yet added.
    Add("TObject", nullptr);
    Add("TPersistent", "TObject");
    Add("TComponent", "TPersistent");
    Add("TCollection", "TPersistent");
    Add("TCollectionItem", "TPersistent");
    return Init;
  }();
  return R;
}
} // namespace

TClassInfo& ClassRegistry::Register(const std::string& Name, const std::string& ParentName) {
  TRegistry& R = Registry();
  auto ParentIt = R.Classes.find(Lower(ParentName));
  if (ParentIt == R.Classes.end())
    throw Exception(Format("Class %s must be registered before %s", ParentName.c_str(), Name.c_str()));
  const TClassInfo* Parent = ParentIt->second.get();
  // With B derived from A, registering A under B would link A to B and back to A, and every lookup
  // that finds no match would loop forever.
  for (const TClassInfo* C = Parent; C; C = C->Parent)
    if (SameText(C->Name, Name))
      throw Exception(
          Format("Class %s cannot derive from %s, which derives from it", Name.c_str(), ParentName.c_str()));
  auto& Slot = R.Classes[Lower(Name)];
  // Registering again starts the class afresh, so repeated registration never duplicates members.
  // The record itself stays: the classes registered below it point at it as their parent.
  if (Slot)
    *Slot = TClassInfo();
  else
    Slot = std::make_unique<TClassInfo>();
  Slot->Name = Name;
  Slot->Parent = Parent;
  return *Slot;
}

const TClassInfo* ClassRegistry::Find(const std::string& Name) {
  TRegistry& R = Registry();
  auto It = R.Classes.find(Lower(Name));
  return It == R.Classes.end() ? nullptr : It->second.get();
}

namespace ValueConv {

[[noreturn]] static void Expected(const char* What, const TValue& V) {
  throw EConvertError(Format("expected %s but found %s", What, TValue::KindName(V.Kind)));
}

// Both limits are allowed. Checking at 64 bits comes before the caller narrows the result: for a
// range of 0..255, 256 is refused instead of turning into 0.
int64_t ToInteger(const TValue& V, int64_t Min, int64_t Max) {
  if (V.Kind != TValue::vkInteger)
    Expected("an integer", V);
  if (V.Int < Min || V.Int > Max)
    throw EConvertError(Format("%lld is out of range (%lld..%lld)", static_cast<long long>(V.Int),
                               static_cast<long long>(Min), static_cast<long long>(Max)));
  return V.Int;
}

bool ToBoolean(const TValue& V) {
  if (V.Kind == TValue::vkIdent) {
    if (SameText(V.Str, "True"))
      return true;
    if (SameText(V.Str, "False"))
      return false;
  }
  // An unknown identifier is quoted itself, which tells more than its kind would.
  if (V.Kind == TValue::vkIdent)
    throw EConvertError(Format("expected True or False but found %s", V.Str.c_str()));
  Expected("True or False", V);
}

std::string ToString(const TValue& V) {
  if (V.Kind != TValue::vkString)
    Expected("a string", V);
  return V.Str;
}

// The result refers to V's own bytes, so it must not outlive V.
const std::vector<uint8_t>& ToBinary(const TValue& V) {
  if (V.Kind != TValue::vkBinary)
    Expected("binary data", V);
  return V.Bin;
}

static std::string NameList(const std::vector<TNamedValue>& Names) {
  std::string S;
  for (const auto& N : Names) {
    if (!S.empty())
      S += ", ";
    S += N.Name;
  }
  return S;
}

int64_t ToEnum(const TValue& V, const std::vector<TNamedValue>& Names, bool AllowInteger) {
  // A plain number is returned as it is, without having to match a listed name.
  if (AllowInteger && V.Kind == TValue::vkInteger)
    return V.Int;
  if (V.Kind != TValue::vkIdent)
    Expected(AllowInteger ? "an identifier or an integer" : "an identifier", V);
  for (const auto& N : Names)
    if (SameText(N.Name, V.Str))
      return N.Value;
  throw EConvertError(Format("%s is not one of %s", V.Str.c_str(), NameList(Names).c_str()));
}

uint32_t ToSet(const TValue& V, const std::vector<TNamedValue>& Names) {
  if (V.Kind != TValue::vkSet)
    Expected("a set", V);
  uint32_t Bits = 0;
  for (const std::string& E : V.Set) {
    bool Found = false;
    for (const auto& N : Names)
      if (SameText(N.Name, E)) {
        // Values are bit masks, not positions: elements worth 1 and 4 give 5. A repeated element
        // changes nothing, and an empty set gives 0.
        Bits |= static_cast<uint32_t>(N.Value);
        Found = true;
      }
    if (!Found)
      throw EConvertError(Format("%s is not one of %s", E.c_str(), NameList(Names).c_str()));
  }
  return Bits;
}

} // namespace ValueConv

// Does nothing when the class is not registered or neither it nor an ancestor has the field.
void ClearPublishedField(TComponent* Owner, const std::string& FieldName) {
  const TClassInfo* Info = ClassRegistry::Find(Owner->ClassName());
  if (!Info)
    return;
  if (const TPropInfo* Field = Info->FindField(FieldName))
    Field->SetReference(Owner, nullptr);
}
