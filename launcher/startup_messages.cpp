#include "startup_messages.h"

#include <algorithm>
#include <cstring>

namespace Launcher {
namespace {

bool IsSpace(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

} // namespace

std::string TStartupMessage::Value(const std::string& Key) const {
  for (const auto& [K, V] : Pairs)
    if (K == Key)
      return V;
  return {};
}

std::string EncodeStartupMessage(const std::string& Type, const TStartupPairs& Pairs) {
  std::string Out = Type + ":";
  for (const auto& [Key, Value] : Pairs) {
    Out += " " + Key + "=\"";
    for (char C : Value) {
      if (C == '\0')
        continue;
      if (C == '"' || C == '\\')
        Out += '\\';
      Out += C;
    }
    Out += '"';
  }
  return Out;
}

std::optional<TStartupMessage> DecodeStartupMessage(const std::string& Text) {
  const size_t Colon = Text.find(':');
  if (Colon == 0 || Colon == std::string::npos)
    return std::nullopt;
  TStartupMessage M;
  M.Type = Text.substr(0, Colon);
  if (std::any_of(M.Type.begin(), M.Type.end(), [](char C) { return IsSpace(C) || C == '=' || C == '"'; }))
    return std::nullopt;
  size_t I = Colon + 1;
  const size_t N = Text.size();
  while (I < N) {
    while (I < N && IsSpace(Text[I]))
      ++I;
    if (I == N)
      break;
    const size_t KeyStart = I;
    while (I < N && Text[I] != '=' && !IsSpace(Text[I]))
      ++I;
    const bool HasValue = I < N && Text[I] == '=';
    std::string Key = Text.substr(KeyStart, I - KeyStart);
    std::string Value;
    bool Quoted = false;
    if (HasValue)
      ++I;
    // A value, or what follows a word without '=' up to its end, read by the same rules.
    for (; I < N && (Quoted || !IsSpace(Text[I])); ++I) {
      if (Text[I] == '\\') {
        if (++I == N)
          break;
        Value += Text[I];
      } else if (Text[I] == '"') {
        Quoted = !Quoted;
      } else {
        Value += Text[I];
      }
    }
    if (HasValue && !Key.empty())
      M.Pairs.emplace_back(std::move(Key), std::move(Value));
  }
  return M;
}

std::vector<TStartupPiece> SplitStartupMessage(const std::string& Text) {
  std::vector<TStartupPiece> Pieces;
  // The closing NUL byte travels with the text.
  for (size_t At = 0; At <= Text.size(); At += StartupPieceSize) {
    TStartupPiece P{};
    const size_t Take = std::min(StartupPieceSize, Text.size() - std::min(At, Text.size()));
    std::memcpy(P.data(), Text.data() + At, Take);
    Pieces.push_back(P);
  }
  return Pieces;
}

std::optional<std::string> TStartupReassembly::Feed(unsigned long Sender, bool First,
                                                    const TStartupPiece& Piece) {
  auto It =
      std::find_if(Partials.begin(), Partials.end(), [&](const TPartial& P) { return P.Sender == Sender; });
  if (It == Partials.end()) {
    // The rest of a message whose beginning was never seen, or was dropped as too long.
    if (!First)
      return std::nullopt;
    if (Partials.size() == MaxSenders)
      Partials.pop_back();
    It = Partials.insert(Partials.begin(), {Sender, {}});
  } else {
    Partials.splice(Partials.begin(), Partials, It);
    if (First)
      It->Text.clear();
  }
  const auto* Bytes = reinterpret_cast<const char*>(Piece.data());
  const size_t Length = strnlen(Bytes, Piece.size());
  if (It->Text.size() + Length > MaxMessage) {
    Partials.erase(It);
    return std::nullopt;
  }
  It->Text.append(Bytes, Length);
  if (Length == Piece.size())
    return std::nullopt;
  std::string Text = std::move(It->Text);
  Partials.erase(It);
  return Text;
}

} // namespace Launcher
