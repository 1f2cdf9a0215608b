#include "reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <typeinfo>

namespace {

[[noreturn]] void Fail(int Line, const std::string& What) {
  throw EReadError(Format("Error reading form description, line %d: %s", Line, What.c_str()));
}

enum class TTok { End, Ident, Integer, String, Symbol, Binary };

struct TToken {
  TTok Kind = TTok::End;
  std::string Text; // identifier, string contents, symbol
  int64_t Int = 0;
  std::vector<uint8_t> Bin;
  int Line = 1;
};

class TLexer {
public:
  explicit TLexer(std::string_view Text) : S(Text) { Advance(); }
  const TToken& Peek() const { return Cur; }
  TToken Take() {
    TToken T = std::move(Cur);
    Advance();
    return T;
  }
  bool IsSymbol(char C) const { return Cur.Kind == TTok::Symbol && Cur.Text[0] == C; }
  bool IsKeyword(const char* K) const { return Cur.Kind == TTok::Ident && SameText(Cur.Text, K); }
  void ExpectSymbol(char C, const char* What) {
    if (!IsSymbol(C))
      Fail(Cur.Line, Format("expected %s but found %s", What, Describe(Cur).c_str()));
    Advance();
  }
  std::string ExpectIdent(const char* What) {
    if (Cur.Kind != TTok::Ident)
      Fail(Cur.Line, Format("expected %s but found %s", What, Describe(Cur).c_str()));
    return Take().Text;
  }
  // Reads hex digits up to the closing brace (the opening one was taken already).
  static std::string Describe(const TToken& T) {
    switch (T.Kind) {
    case TTok::End:
      return "the end of the description";
    case TTok::Ident:
      return "'" + T.Text + "'";
    case TTok::Integer:
      return Format("the number %lld", static_cast<long long>(T.Int));
    case TTok::String:
      return "a string";
    case TTok::Symbol:
      return "'" + T.Text + "'";
    case TTok::Binary:
      return "binary data";
    }
    return "something else";
  }

private:
  void SkipSpace() {
    while (P < S.size()) {
      char C = S[P];
      if (C == '\n') {
        ++Line;
        ++P;
      } else if (C == ' ' || C == '\t' || C == '\r') {
        ++P;
      } else {
        break;
      }
    }
  }

  void Advance() {
    SkipSpace();
    Cur = TToken();
    Cur.Line = Line;
    if (P >= S.size())
      return;
    char C = S[P];
    auto U = static_cast<unsigned char>(C);
    if (std::isalpha(U) || C == '_') {
      size_t B = P;
      while (P < S.size() && (std::isalnum(static_cast<unsigned char>(S[P])) || S[P] == '_' || S[P] == '.'))
        ++P;
      Cur.Kind = TTok::Ident;
      Cur.Text.assign(S.substr(B, P - B));
      if (Cur.Text.back() == '.' || Cur.Text.find("..") != std::string::npos)
        Fail(Line, Format("'%s' is not a valid property name", Cur.Text.c_str()));
      return;
    }
    if (std::isdigit(U) || C == '$' ||
        (C == '-' && P + 1 < S.size() &&
         (std::isdigit(static_cast<unsigned char>(S[P + 1])) || S[P + 1] == '$'))) {
      LexNumber();
      return;
    }
    if (C == '\'' || C == '#') {
      LexString();
      return;
    }
    if (C == '{') {
      ++P;
      LexBinary();
      return;
    }
    if (std::strchr("=:[],<>()+", C)) {
      Cur.Kind = TTok::Symbol;
      Cur.Text = std::string(1, C);
      ++P;
      return;
    }
    Fail(Line, Format("unexpected character '%c'", std::isprint(U) ? C : '?'));
  }

  void LexNumber() {
    bool Neg = false;
    if (S[P] == '-') {
      Neg = true;
      ++P;
    }
    bool Hex = false;
    if (S[P] == '$') {
      Hex = true;
      ++P;
    }
    uint64_t V = 0;
    size_t Digits = 0;
    const uint64_t Limit = static_cast<uint64_t>(INT64_MAX) + (Neg ? 1 : 0);
    while (P < S.size()) {
      auto D = static_cast<unsigned char>(S[P]);
      int Val;
      if (std::isdigit(D))
        Val = D - '0';
      else if (Hex && std::isxdigit(D))
        Val = std::tolower(D) - 'a' + 10;
      else
        break;
      uint64_t Base = Hex ? 16 : 10;
      if (V > (Limit - static_cast<uint64_t>(Val)) / Base)
        Fail(Line, "integer value too large");
      V = V * Base + static_cast<uint64_t>(Val);
      ++Digits;
      ++P;
    }
    if (Digits == 0)
      Fail(Line, "expected digits in a number");
    if (P < S.size() && (S[P] == '.' || std::isalpha(static_cast<unsigned char>(S[P])) || S[P] == '_'))
      Fail(Line, "only whole numbers are supported");
    Cur.Kind = TTok::Integer;
    Cur.Int = Neg ? static_cast<int64_t>(0 - V) : static_cast<int64_t>(V);
  }

  // 'it''s' #13 'text': quoted runs and character codes, adjacent pieces joined.
  void LexString() {
    Cur.Kind = TTok::String;
    while (P < S.size() && (S[P] == '\'' || S[P] == '#')) {
      if (S[P] == '\'') {
        ++P;
        for (;;) {
          if (P >= S.size() || S[P] == '\n')
            Fail(Line, "unterminated string");
          if (S[P] == '\'') {
            if (P + 1 < S.size() && S[P + 1] == '\'') {
              Cur.Text += '\'';
              P += 2;
              continue;
            }
            ++P;
            break;
          }
          Cur.Text += S[P++];
        }
      } else {
        ++P;
        unsigned Code = 0;
        size_t Digits = 0;
        while (P < S.size() && std::isdigit(static_cast<unsigned char>(S[P])) && Digits < 8) {
          Code = Code * 10 + static_cast<unsigned>(S[P++] - '0');
          ++Digits;
        }
        if (Digits == 0 || Code > 0x10FFFF)
          Fail(Line, "invalid character code after '#'");
        AppendUtf8(Code);
      }
    }
  }

  void AppendUtf8(unsigned Code) {
    std::string& O = Cur.Text;
    if (Code < 0x80) {
      O += static_cast<char>(Code);
    } else if (Code < 0x800) {
      O += static_cast<char>(0xC0 | (Code >> 6));
      O += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
      O += static_cast<char>(0xE0 | (Code >> 12));
      O += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      O += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
      O += static_cast<char>(0xF0 | (Code >> 18));
      O += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
      O += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      O += static_cast<char>(0x80 | (Code & 0x3F));
    }
  }

  // The picture inside a description is tens of thousands of hex digits: one table lookup each.
  static const std::array<uint8_t, 256>& HexTable() {
    static const std::array<uint8_t, 256> T = [] {
      std::array<uint8_t, 256> R{};
      R.fill(HexBad);
      for (int C = 0; C < 10; ++C)
        R['0' + C] = static_cast<uint8_t>(C);
      for (int C = 0; C < 6; ++C)
        R['a' + C] = R['A' + C] = static_cast<uint8_t>(10 + C);
      R[' '] = R['\t'] = R['\r'] = HexSpace;
      R['\n'] = HexNewLine;
      R['}'] = HexEnd;
      return R;
    }();
    return T;
  }
  enum : uint8_t { HexSpace = 16, HexNewLine, HexEnd, HexBad };

  void LexBinary() {
    Cur.Kind = TTok::Binary;
    int StartLine = Line;
    int High = -1;
    const auto& Table = HexTable();
    const size_t Close = S.find('}', P);
    if (Close != std::string_view::npos)
      Cur.Bin.reserve((Close - P) / 2);
    for (;;) {
      if (P >= S.size())
        Fail(StartLine, "binary value not closed with '}' (truncated)");
      const char C = S[P++];
      const uint8_t V = Table[static_cast<unsigned char>(C)];
      if (V < 16) {
        if (High < 0) {
          High = V;
        } else {
          Cur.Bin.push_back(static_cast<uint8_t>(High << 4 | V));
          High = -1;
        }
        continue;
      }
      if (V == HexEnd)
        break;
      if (V == HexNewLine) {
        ++Line;
        continue;
      }
      if (V == HexSpace)
        continue;
      // Often a missing '}' that ran into the following lines: say where the value began.
      Fail(Line, Format("invalid character '%c' in binary value started on line %d",
                        std::isprint(static_cast<unsigned char>(C)) ? C : '?', StartLine));
    }
    if (High >= 0)
      Fail(Line, "binary value has an odd number of hex digits");
  }

  std::string_view S;
  size_t P = 0;
  int Line = 1;
  TToken Cur;
};

class TParser {
public:
  explicit TParser(std::string_view Text) : Lex(Text) {}

  TObjectNode ParseRoot() {
    if (Lex.Peek().Kind == TTok::End)
      Fail(Lex.Peek().Line, "the description is empty");
    TObjectNode Root = ParseObject();
    if (Lex.Peek().Kind != TTok::End)
      Fail(Lex.Peek().Line,
           Format("expected the end of the description but found %s", TLexer::Describe(Lex.Peek()).c_str()));
    return Root;
  }

private:
  TObjectNode ParseObject() {
    TObjectNode Node;
    Node.Line = Lex.Peek().Line;
    if (!(Lex.IsKeyword("object") || Lex.IsKeyword("inherited") || Lex.IsKeyword("inline")))
      Fail(Node.Line, Format("expected 'object' but found %s", TLexer::Describe(Lex.Peek()).c_str()));
    Lex.Take();
    std::string First = Lex.ExpectIdent("a component name");
    if (Lex.IsSymbol(':')) {
      Lex.Take();
      Node.Name = First;
      Node.ClassName = Lex.ExpectIdent("a class name");
    } else {
      Node.ClassName = First;
    }
    for (;;) {
      const TToken& T = Lex.Peek();
      if (T.Kind == TTok::End)
        Fail(T.Line, Format("missing 'end' for object %s started on line %d",
                            Node.Name.empty() ? Node.ClassName.c_str() : Node.Name.c_str(), Node.Line));
      if (Lex.IsKeyword("end")) {
        Lex.Take();
        return Node;
      }
      if (Lex.IsKeyword("object") || Lex.IsKeyword("inherited") || Lex.IsKeyword("inline")) {
        if (++Depth > 64)
          Fail(T.Line, "objects nested too deeply");
        Node.Children.push_back(ParseObject());
        --Depth;
        continue;
      }
      Node.Props.push_back(ParseProp());
    }
  }

  TPropAssignment ParseProp() {
    TPropAssignment A;
    A.Line = Lex.Peek().Line;
    A.Path = Lex.ExpectIdent("a property name or 'end'");
    Lex.ExpectSymbol('=', "'='");
    A.Value = ParseValue();
    return A;
  }

  TValue ParseValue() {
    TValue V;
    V.Line = Lex.Peek().Line;
    const TToken& T = Lex.Peek();
    switch (T.Kind) {
    case TTok::Integer:
      V.Kind = TValue::vkInteger;
      V.Int = Lex.Take().Int;
      return V;
    case TTok::Ident:
      V.Kind = TValue::vkIdent;
      V.Str = Lex.Take().Text;
      return V;
    case TTok::String:
      V.Kind = TValue::vkString;
      V.Str = Lex.Take().Text;
      while (Lex.IsSymbol('+')) {
        Lex.Take();
        if (Lex.Peek().Kind != TTok::String)
          Fail(Lex.Peek().Line,
               Format("expected a string after '+' but found %s", TLexer::Describe(Lex.Peek()).c_str()));
        V.Str += Lex.Take().Text;
      }
      return V;
    case TTok::Binary:
      V.Kind = TValue::vkBinary;
      V.Bin = std::move(Lex.Take().Bin);
      return V;
    case TTok::Symbol:
      if (Lex.IsSymbol('['))
        return ParseSet(V);
      if (Lex.IsSymbol('<'))
        return ParseCollection(V);
      break;
    case TTok::End:
      break;
    }
    Fail(T.Line, Format("expected a value but found %s", TLexer::Describe(T).c_str()));
  }

  TValue ParseSet(TValue& V) {
    V.Kind = TValue::vkSet;
    Lex.Take();
    if (Lex.IsSymbol(']')) {
      Lex.Take();
      return V;
    }
    for (;;) {
      V.Set.push_back(Lex.ExpectIdent("a set element"));
      if (Lex.IsSymbol(',')) {
        Lex.Take();
        continue;
      }
      Lex.ExpectSymbol(']', "',' or ']'");
      return V;
    }
  }

  TValue ParseCollection(TValue& V) {
    V.Kind = TValue::vkCollection;
    Lex.Take();
    for (;;) {
      if (Lex.IsSymbol('>')) {
        Lex.Take();
        return V;
      }
      if (!Lex.IsKeyword("item"))
        Fail(Lex.Peek().Line,
             Format("expected 'item' or '>' but found %s", TLexer::Describe(Lex.Peek()).c_str()));
      TValue::TItem Item;
      Item.Line = Lex.Take().Line;
      for (;;) {
        if (Lex.Peek().Kind == TTok::End || Lex.IsSymbol('>'))
          Fail(Lex.Peek().Line, Format("missing 'end' for item started on line %d", Item.Line));
        if (Lex.IsKeyword("end")) {
          Lex.Take();
          break;
        }
        if (++Depth > 64)
          Fail(Lex.Peek().Line, "values nested too deeply");
        Item.Props.push_back(ParseProp());
        --Depth;
      }
      V.Items.push_back(std::move(Item));
    }
  }

  TLexer Lex;
  int Depth = 0;
};

struct TFixup {
  TPersistent* Obj;
  const TPropInfo* Prop;
  std::string Target;
  int Line;
  // The collections Obj sits in (as an item or below one); clearing any of them frees Obj.
  std::vector<TCollection*> Within;
};

class TApplier {
public:
  explicit TApplier(TComponent* ARoot) : Root(ARoot) {}

  void Run(const TObjectNode& Node) {
    if (!SameText(Node.ClassName, Root->ClassName()))
      Fail(Node.Line,
           Format("the description is of a %s, not of a %s", Node.ClassName.c_str(), Root->ClassName()));
    RootInfo = InfoOf(Root, Node.Line);
    Root->SetLoading(true);
    Created.push_back(Root);
    if (!Node.Name.empty())
      Guard(Node.Line, [&] { Root->SetName(Node.Name); });
    ApplyProps(Root, Node.Props);
    CreateChildren(Node);
    for (const TFixup& F : Fixups)
      Resolve(F);
    for (TComponent* C : Created)
      C->Loaded();
  }

private:
  template <class F> void Guard(int Line, F&& Body) {
    try {
      Body();
    } catch (const EReadError&) {
      throw;
    } catch (const Exception& E) {
      Fail(Line, E.Message());
    }
  }

  const TClassInfo* InfoOf(TPersistent* Obj, int Line) {
    const TClassInfo* Info = ClassRegistry::Find(Obj->ClassName());
    if (!Info)
      Fail(Line, Format("class %s is not registered", Obj->ClassName()));
    return Info;
  }

  void CreateChildren(const TObjectNode& Node) {
    for (const TObjectNode& Child : Node.Children) {
      const TClassInfo* Info = ClassRegistry::Find(Child.ClassName);
      if (!Info)
        Fail(Child.Line, Format("class %s not found", Child.ClassName.c_str()));
      if (!Info->CreateComponent || !Info->InheritsFrom("TComponent"))
        Fail(Child.Line, Format("%s is not a component class", Info->Name.c_str()));
      TComponent* C = nullptr;
      Guard(Child.Line, [&] { C = Info->CreateComponent(Root); });
      C->SetLoading(true);
      Created.push_back(C);
      Guard(Child.Line, [&] { C->SetName(Child.Name); });
      if (const TPropInfo* Field = RootInfo->FindField(Child.Name))
        Guard(Child.Line, [&] { Field->SetReference(Root, C); });
      ApplyProps(C, Child.Props);
      CreateChildren(Child);
    }
  }

  void ApplyProps(TPersistent* Obj, const std::vector<TPropAssignment>& Props) {
    for (const TPropAssignment& A : Props)
      Apply(Obj, A);
  }

  void Apply(TPersistent* Obj, const TPropAssignment& A) {
    // Walk the dotted path down to the object that owns the last name.
    size_t Start = 0;
    TPersistent* Target = Obj;
    for (;;) {
      size_t Dot = A.Path.find('.', Start);
      std::string Name = A.Path.substr(Start, Dot == std::string::npos ? std::string::npos : Dot - Start);
      const TClassInfo* Info = InfoOf(Target, A.Line);
      const TPropInfo* Prop = Info->FindProp(Name);
      if (!Prop)
        Fail(A.Line, Format("unknown property %s of %s", Name.c_str(), Target->ClassName()));
      if (Dot == std::string::npos) {
        Set(Target, *Prop, A.Value);
        return;
      }
      if (Prop->Kind != TPropKind::Object && Prop->Kind != TPropKind::Collection)
        Fail(A.Line, Format("property %s of %s has no members", Name.c_str(), Target->ClassName()));
      TPersistent* Sub = Prop->GetObject(Target);
      if (!Sub)
        Fail(A.Line, Format("property %s of %s is not set", Name.c_str(), Target->ClassName()));
      Target = Sub;
      Start = Dot + 1;
    }
  }

  void Set(TPersistent* Obj, const TPropInfo& Prop, const TValue& V) {
    const char* PropName = Prop.Name.c_str();
    switch (Prop.Kind) {
    case TPropKind::Value:
      try {
        Prop.SetValue(Obj, V);
      } catch (const EReadError&) {
        throw;
      } catch (const Exception& E) {
        Fail(V.Line, Format("invalid value for %s: %s", PropName, E.Message().c_str()));
      }
      return;
    case TPropKind::Object:
      Fail(V.Line, Format("property %s is an object; set its members (%s.Name = ...)", PropName, PropName));
    case TPropKind::Collection: {
      if (V.Kind != TValue::vkCollection)
        Fail(V.Line, Format("invalid value for %s: expected a collection but found %s", PropName,
                            TValue::KindName(V.Kind)));
      auto* Coll = dynamic_cast<TCollection*>(Prop.GetObject(Obj));
      if (!Coll)
        Fail(V.Line, Format("property %s is not a collection", PropName));
      // The items about to be freed may have references waiting to be resolved into them.
      std::erase_if(Fixups, [Coll](const TFixup& F) {
        return std::find(F.Within.begin(), F.Within.end(), Coll) != F.Within.end();
      });
      Coll->BeginUpdate();
      Enclosing.push_back(Coll);
      try {
        Coll->Clear();
        for (const TValue::TItem& Item : V.Items) {
          TCollectionItem* NewItem = nullptr;
          Guard(Item.Line, [&] { NewItem = Coll->Add(); });
          ApplyProps(NewItem, Item.Props);
        }
      } catch (...) {
        Enclosing.pop_back();
        Coll->EndUpdate();
        throw;
      }
      Enclosing.pop_back();
      Coll->EndUpdate();
      return;
    }
    case TPropKind::Reference:
      if (V.Kind != TValue::vkIdent)
        Fail(V.Line, Format("invalid value for %s: expected a component name but found %s", PropName,
                            TValue::KindName(V.Kind)));
      // A later assignment replaces an earlier one still waiting to be resolved.
      std::erase_if(Fixups, [&](const TFixup& F) { return F.Obj == Obj && F.Prop == &Prop; });
      if (SameText(V.Str, "nil")) {
        Guard(V.Line, [&] { Prop.SetReference(Obj, nullptr); });
        return;
      }
      Fixups.push_back({Obj, &Prop, V.Str, V.Line, Enclosing});
      return;
    case TPropKind::Event: {
      if (V.Kind != TValue::vkIdent)
        Fail(V.Line, Format("invalid value for %s: expected a method name but found %s", PropName,
                            TValue::KindName(V.Kind)));
      if (SameText(V.Str, "nil")) {
        Prop.SetEvent(Obj, std::any());
        return;
      }
      const TMethodInfo* M = RootInfo->FindMethod(V.Str);
      if (!M)
        Fail(V.Line, Format("method %s not found in %s", V.Str.c_str(), Root->ClassName()));
      try {
        Prop.SetEvent(Obj, M->Bind(Root));
      } catch (const std::bad_any_cast&) {
        Fail(V.Line, Format("method %s does not fit event %s", V.Str.c_str(), PropName));
      }
      return;
    }
    }
  }

  void Resolve(const TFixup& F) {
    TComponent* Target = SameText(F.Target, Root->Name()) ? Root : Root->FindComponent(F.Target);
    if (!Target)
      Fail(F.Line, Format("component %s referenced by %s not found", F.Target.c_str(), F.Prop->Name.c_str()));
    Guard(F.Line, [&] { F.Prop->SetReference(F.Obj, Target); });
  }

  TComponent* Root;
  const TClassInfo* RootInfo = nullptr;
  std::vector<TComponent*> Created;
  std::vector<TFixup> Fixups;
  std::vector<TCollection*> Enclosing; // the collections whose items are being filled, outermost first
};

} // namespace

TObjectNode ParseDescription(std::string_view Text) {
  return TParser(Text).ParseRoot();
}

void TReader::ReadRoot(TComponent* Root, std::string_view Text) {
  TObjectNode Node = ParseDescription(Text);
  TApplier(Root).Run(Node);
}

void ReadComponentResource(TComponent* Root, const std::string& ResName) {
  TResourceStream Res(ResName);
  TReader::ReadRoot(
      Root, std::string_view(reinterpret_cast<const char*>(Res.Memory()), static_cast<size_t>(Res.Size())));
}
