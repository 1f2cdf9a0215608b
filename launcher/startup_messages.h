// The text of freedesktop startup notification messages ("new: ID=... NAME=...", "remove: ID=...") and
// how it travels over X: in pieces of 20 bytes, one ClientMessage each, the last ending with a NUL byte,
// told apart by the window each sender names. No X here: the backend carries the pieces.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Launcher {

using TStartupPairs = std::vector<std::pair<std::string, std::string>>;

struct TStartupMessage {
  std::string Type; // "new", "change", "remove", ...
  TStartupPairs Pairs;
  // The value of Key, empty when the message has none.
  std::string Value(const std::string& Key) const;
};

// "TYPE: KEY=\"VALUE\" ...": every value quoted, its '"' and '\' escaped with '\'. A NUL byte cannot
// travel in a message and is left out.
std::string EncodeStartupMessage(const std::string& Type, const TStartupPairs& Pairs);
// The type before the first ':' and the KEY=VALUE pairs after it, values quoted or not, with '\'
// escaping the next byte anywhere; nullopt for text with no type. A pair without '=' is skipped.
std::optional<TStartupMessage> DecodeStartupMessage(const std::string& Text);

constexpr size_t StartupPieceSize = 20;
using TStartupPiece = std::array<uint8_t, StartupPieceSize>;
// Text and its closing NUL byte in pieces, the last padded with NUL bytes.
std::vector<TStartupPiece> SplitStartupMessage(const std::string& Text);

// Texts put back together from the pieces of several senders, interleaved as they come. What one
// sender has not finished is bounded (MaxMessage bytes), and so is how many senders are kept at
// once (MaxSenders, the longest silent forgotten first): garbage costs a bounded amount of memory.
class TStartupReassembly {
public:
  static constexpr size_t MaxMessage = 4096;
  static constexpr size_t MaxSenders = 32;
  // One piece from Sender (a window); First for the piece that begins a message, which drops what
  // Sender had begun before. The whole text once its NUL byte has come.
  std::optional<std::string> Feed(unsigned long Sender, bool First, const TStartupPiece& Piece);

private:
  struct TPartial {
    unsigned long Sender;
    std::string Text;
  };
  std::list<TPartial> Partials; // the latest piece's sender at the front
};

} // namespace Launcher
