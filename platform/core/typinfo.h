// Published properties and methods: what the description reader may set on each class, by name.
#pragma once
#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "classes.h"

class TObject;
class TComponent;

// One value as written in a description.
struct TValue {
  enum TKind { vkInteger, vkIdent, vkString, vkSet, vkBinary, vkCollection };
  struct TItem; // a collection item: its properties
  TKind Kind = vkInteger;
  int Line = 0;
  int64_t Int = 0;
  std::string Str;              // identifier or string
  std::vector<std::string> Set; // set elements
  std::vector<uint8_t> Bin;     // binary bytes
  std::vector<TItem> Items;     // collection items
  static const char* KindName(TKind K);
};

struct TPropAssignment {
  std::string Path; // possibly dotted: Font.Name
  TValue Value;
  int Line = 0;
};

struct TValue::TItem {
  std::vector<TPropAssignment> Props;
  int Line = 0;
};

enum class TPropKind { Value, Object, Collection, Reference, Event };

struct TPropInfo {
  std::string Name;
  TPropKind Kind = TPropKind::Value;
  // Value: converts and stores; raises EConvertError with what was expected.
  std::function<void(TPersistent*, const TValue&)> SetValue;
  // Object and Collection: the sub-object the dotted path or the items go into.
  std::function<TPersistent*(TPersistent*)> GetObject;
  // Reference: stores the component found by name (checked against the property's class).
  std::function<void(TPersistent*, TComponent*)> SetReference;
  // Event: binds a method of the root, given as a type-erased bound handler.
  std::function<void(TPersistent*, const std::any&)> SetEvent;
};

struct TMethodInfo {
  std::string Name;
  std::function<std::any(TObject*)> Bind;
};

class TClassInfo {
public:
  std::string Name;
  const TClassInfo* Parent = nullptr;
  std::function<TComponent*(TComponent* Owner)> CreateComponent; // empty for non-components
  std::vector<TPropInfo> Props;
  std::vector<TMethodInfo> Methods;
  // Published fields of a root: set to the component of the same name when the reader creates it.
  std::vector<TPropInfo> Fields;

  const TPropInfo* FindProp(const std::string& PropName) const;
  const TPropInfo* FindField(const std::string& FieldName) const;
  const TMethodInfo* FindMethod(const std::string& MethodName) const;
  bool InheritsFrom(const std::string& ClassName) const;
};

namespace ClassRegistry {
TClassInfo& Register(const std::string& Name, const std::string& ParentName);
const TClassInfo* Find(const std::string& Name);
} // namespace ClassRegistry

// Sets Owner's published field named FieldName (if its class has one) to nothing.
void ClearPublishedField(TComponent* Owner, const std::string& FieldName);

// Conversions from a description value, by the C++ type of the property.
namespace ValueConv {
int64_t ToInteger(const TValue& V, int64_t Min, int64_t Max);
bool ToBoolean(const TValue& V);
std::string ToString(const TValue& V);
const std::vector<uint8_t>& ToBinary(const TValue& V);
struct TNamedValue {
  const char* Name;
  int64_t Value;
};
int64_t ToEnum(const TValue& V, const std::vector<TNamedValue>& Names, bool AllowInteger);
uint32_t ToSet(const TValue& V, const std::vector<TNamedValue>& Names);
} // namespace ValueConv

// Fluent registration of a class's published members.
template <class T> class TClassBuilder {
public:
  explicit TClassBuilder(TClassInfo& Info) : FInfo(Info) {}

  template <class V, class F> TClassBuilder& Property(const std::string& Name, F Setter) {
    TPropInfo P;
    P.Name = Name;
    P.SetValue = [Setter](TPersistent* Obj, const TValue& Val) {
      T& Self = static_cast<T&>(*Obj);
      if constexpr (std::is_same_v<V, bool>)
        Setter(Self, ValueConv::ToBoolean(Val));
      else if constexpr (std::is_integral_v<V>)
        // A description holds 64-bit signed numbers: an unsigned 64-bit property takes 0..INT64_MAX
        // (its own maximum would turn into -1 and refuse every value).
        Setter(Self, static_cast<V>(ValueConv::ToInteger(
                         Val, std::numeric_limits<V>::min(),
                         static_cast<int64_t>(std::min<uint64_t>(std::numeric_limits<V>::max(),
                                                                 std::numeric_limits<int64_t>::max())))));
      else if constexpr (std::is_same_v<V, std::string>)
        Setter(Self, ValueConv::ToString(Val));
      else if constexpr (std::is_same_v<V, std::vector<uint8_t>>)
        Setter(Self, ValueConv::ToBinary(Val));
      else
        static_assert(sizeof(V) == 0, "unsupported property type");
    };
    FInfo.Props.push_back(std::move(P));
    return *this;
  }

  // An enumeration named by identifiers (AllowInteger also takes plain numbers, as colours do).
  template <class F>
  TClassBuilder& Enum(const std::string& Name, std::vector<ValueConv::TNamedValue> Names, F Setter,
                      bool AllowInteger = false) {
    TPropInfo P;
    P.Name = Name;
    P.SetValue = [Setter, Names = std::move(Names), AllowInteger](TPersistent* Obj, const TValue& Val) {
      Setter(static_cast<T&>(*Obj), ValueConv::ToEnum(Val, Names, AllowInteger));
    };
    FInfo.Props.push_back(std::move(P));
    return *this;
  }

  template <class F>
  TClassBuilder& Set(const std::string& Name, std::vector<ValueConv::TNamedValue> Names, F Setter) {
    TPropInfo P;
    P.Name = Name;
    P.SetValue = [Setter, Names = std::move(Names)](TPersistent* Obj, const TValue& Val) {
      Setter(static_cast<T&>(*Obj), ValueConv::ToSet(Val, Names));
    };
    FInfo.Props.push_back(std::move(P));
    return *this;
  }

  template <class F> TClassBuilder& Object(const std::string& Name, F Getter) {
    TPropInfo P;
    P.Name = Name;
    P.Kind = TPropKind::Object;
    P.GetObject = [Getter](TPersistent* Obj) -> TPersistent* { return Getter(static_cast<T&>(*Obj)); };
    FInfo.Props.push_back(std::move(P));
    return *this;
  }

  template <class F> TClassBuilder& Collection(const std::string& Name, F Getter) {
    Object(Name, Getter);
    FInfo.Props.back().Kind = TPropKind::Collection;
    return *this;
  }

  // A reference to another component of the description, of class R (or nothing, written nil).
  template <class R, class F> TClassBuilder& Reference(const std::string& Name, F Setter) {
    TPropInfo P;
    P.Name = Name;
    P.Kind = TPropKind::Reference;
    P.SetReference = [Setter, Name](TPersistent* Obj, TComponent* Ref) {
      R* Typed = nullptr;
      if (Ref) {
        Typed = dynamic_cast<R*>(Ref);
        if (!Typed)
          throw EConvertError(Format("%s is a %s, but %s needs a %s", Ref->Name().c_str(), Ref->ClassName(),
                                     Name.c_str(), R::StaticClassName()));
      }
      Setter(static_cast<T&>(*Obj), Typed);
    };
    FInfo.Props.push_back(std::move(P));
    return *this;
  }

  // A published field that receives the component of the same name (of class R) from the description.
  template <class R, class F> TClassBuilder& Field(const std::string& Name, F Setter) {
    Reference<R>(Name, Setter);
    FInfo.Fields.push_back(std::move(FInfo.Props.back()));
    FInfo.Props.pop_back();
    return *this;
  }

  // An event property holding a handler of type E (a std::function).
  template <class E, class F> TClassBuilder& Event(const std::string& Name, F Setter) {
    TPropInfo P;
    P.Name = Name;
    P.Kind = TPropKind::Event;
    P.SetEvent = [Setter](TPersistent* Obj, const std::any& Handler) {
      Setter(static_cast<T&>(*Obj), Handler.has_value() ? std::any_cast<const E&>(Handler) : E());
    };
    FInfo.Props.push_back(std::move(P));
    return *this;
  }

  // A published method that event properties of type E can be bound to.
  template <class E, class M> TClassBuilder& Method(const std::string& Name, M Member) {
    FInfo.Methods.push_back({Name, [Member](TObject* Root) -> std::any {
                               T* Self = static_cast<T*>(Root);
                               return E([Self, Member](auto&&... Args) {
                                 return (Self->*Member)(std::forward<decltype(Args)>(Args)...);
                               });
                             }});
    return *this;
  }

private:
  TClassInfo& FInfo;
};

// Registers class T (derived from Parent) for the description reader; components get a factory.
template <class T, class Parent> TClassBuilder<T> PublishClass() {
  TClassInfo& Info = ClassRegistry::Register(T::StaticClassName(), Parent::StaticClassName());
  if constexpr (std::is_constructible_v<T, TComponent*>)
    Info.CreateComponent = [](TComponent* Owner) -> TComponent* { return new T(Owner); };
  return TClassBuilder<T>(Info);
}
