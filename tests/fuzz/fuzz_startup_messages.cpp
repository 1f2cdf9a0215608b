// Any ClientMessages another X client can send: pieces of 20 bytes from a few sender windows,
// beginning or going on, interleaved as the input chooses. No text put back together is longer than
// the bound or holds a NUL byte, and every message read from one is written back to the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "startup_messages.h"

namespace {

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "fuzz_startup_messages: %s\n", What);
  std::abort();
}

void Check(const std::string& Text) {
  if (Text.size() > Launcher::TStartupReassembly::MaxMessage)
    Fail("a text longer than the bound was put together");
  if (Text.find('\0') != std::string::npos)
    Fail("a text holds a NUL byte");
  std::optional<Launcher::TStartupMessage> M = Launcher::DecodeStartupMessage(Text);
  if (!M)
    return;
  std::optional<Launcher::TStartupMessage> Again =
      Launcher::DecodeStartupMessage(Launcher::EncodeStartupMessage(M->Type, M->Pairs));
  if (!Again || Again->Type != M->Type || Again->Pairs != M->Pairs)
    Fail("a message read and written back reads differently");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Each piece: one byte (its low bits the sender, 0x80 a first piece), then its 20 bytes.
  Launcher::TStartupReassembly R;
  for (size_t At = 0; At + 1 + Launcher::StartupPieceSize <= Size; At += 1 + Launcher::StartupPieceSize) {
    Launcher::TStartupPiece Piece;
    std::memcpy(Piece.data(), Data + At + 1, Piece.size());
    if (std::optional<std::string> Text = R.Feed(Data[At] & 0x3f, (Data[At] & 0x80) != 0, Piece))
      Check(*Text);
  }
  // The whole input as one text too, cut at its first NUL byte as a receiver would.
  Check(std::string(reinterpret_cast<const char*>(Data), strnlen(reinterpret_cast<const char*>(Data), Size))
            .substr(0, Launcher::TStartupReassembly::MaxMessage));
  return 0;
}
