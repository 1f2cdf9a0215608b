#include "startup_messages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Launcher;

// Up to 20 bytes, padded with NUL bytes: a piece of exactly 20 holds no NUL byte and ends nothing.
TStartupPiece Piece(const std::string& Bytes) {
  EXPECT_LE(Bytes.size(), StartupPieceSize) << Bytes;
  TStartupPiece P{};
  std::memcpy(P.data(), Bytes.data(), std::min(Bytes.size(), P.size()));
  return P;
}

struct TCodecCase {
  const char* Name;
  const char* Type;
  TStartupPairs Pairs;
  std::string Text;
};

const TCodecCase CodecCases[] = {
    {"plain values", "remove", {{"ID", "x_TIME0"}}, "remove: ID=\"x_TIME0\""},
    {"spaces kept inside the quotes",
     "new",
     {{"ID", "a"}, {"NAME", "Hello World"}},
     "new: ID=\"a\" NAME=\"Hello World\""},
    {"quote and backslash escaped",
     "new",
     {{"NAME", "say \"hi\" \\o/"}},
     "new: NAME=\"say \\\"hi\\\" \\\\o/\""},
    {"empty value", "change", {{"DESCRIPTION", ""}}, "change: DESCRIPTION=\"\""},
    {"UTF-8 as it is",
     "new",
     {{"NAME", "Caf\xc3\xa9 \xe6\x97\xa5"}},
     "new: NAME=\"Caf\xc3\xa9 \xe6\x97\xa5\""},
    {"no pairs", "remove", {}, "remove:"},
};

TEST(StartupMessages, EncodesAndDecodesBack) {
  for (const TCodecCase& C : CodecCases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(EncodeStartupMessage(C.Type, C.Pairs), C.Text);
    auto M = DecodeStartupMessage(C.Text);
    ASSERT_TRUE(M);
    EXPECT_EQ(M->Type, C.Type);
    EXPECT_EQ(M->Pairs, C.Pairs);
  }
}

TEST(StartupMessages, ANulByteNeverTravels) {
  EXPECT_EQ(EncodeStartupMessage("new", {{"NAME", std::string("a\0b", 3)}}), "new: NAME=\"ab\"");
}

struct TDecodeCase {
  const char* Text;
  const char* Type; // nullptr: not a message
  TStartupPairs Pairs;
};

const TDecodeCase DecodeCases[] = {
    {"new: ID=abc SCREEN=0", "new", {{"ID", "abc"}, {"SCREEN", "0"}}},
    {"remove:ID=abc", "remove", {{"ID", "abc"}}},
    {"new:   NAME=\"a  b\"    PID=7  ", "new", {{"NAME", "a  b"}, {"PID", "7"}}},
    // A backslash escapes the next byte outside quotes too; quotes may open mid-value.
    {"new: NAME=a\\ b\\\\c", "new", {{"NAME", "a b\\c"}}},
    {"new: NAME=pre\"fix mid\"post", "new", {{"NAME", "prefix midpost"}}},
    {"new: NAME=\"tab\\\"q\"", "new", {{"NAME", "tab\"q"}}},
    {"new: EQ=a=b", "new", {{"EQ", "a=b"}}},
    {"new: ID=", "new", {{"ID", ""}}},
    {"new: ID=\"unclosed value", "new", {{"ID", "unclosed value"}}},
    {"new: ID=x\\", "new", {{"ID", "x"}}},
    // Words without '=' and an empty key are skipped, quoted spaces and all.
    {"new: junk \"quoted junk\" =v ID=1", "new", {{"ID", "1"}}},
    {"no colon at all", nullptr, {}},
    {":ID=1", nullptr, {}},
    {"two words: ID=1", nullptr, {}},
    {"", nullptr, {}},
};

TEST(StartupMessages, DecodesWhatOthersSend) {
  for (const TDecodeCase& C : DecodeCases) {
    SCOPED_TRACE(C.Text);
    auto M = DecodeStartupMessage(C.Text);
    if (!C.Type) {
      EXPECT_FALSE(M);
      continue;
    }
    ASSERT_TRUE(M);
    EXPECT_EQ(M->Type, C.Type);
    EXPECT_EQ(M->Pairs, C.Pairs);
  }
  EXPECT_EQ(DecodeStartupMessage("remove: A=1 ID=\"x y\"")->Value("ID"), "x y");
  EXPECT_EQ(DecodeStartupMessage("remove: A=1")->Value("ID"), "");
}

TEST(StartupMessages, SplitsIntoPiecesEndingWithANulByte) {
  for (size_t Length : {0u, 1u, 19u, 20u, 21u, 39u, 40u, 100u}) {
    SCOPED_TRACE(Length);
    std::string Text;
    for (size_t I = 0; I < Length; ++I)
      Text += static_cast<char>('a' + I % 26);
    auto Pieces = SplitStartupMessage(Text);
    ASSERT_EQ(Pieces.size(), Length / 20 + 1);
    std::string Joined;
    for (const auto& P : Pieces)
      Joined.append(reinterpret_cast<const char*>(P.data()), P.size());
    EXPECT_EQ(Joined.substr(0, Length), Text);
    EXPECT_EQ(Joined.find_first_not_of('\0', Length), std::string::npos);
    // And back together, from one sender.
    TStartupReassembly R;
    std::optional<std::string> Got;
    for (size_t I = 0; I < Pieces.size(); ++I) {
      EXPECT_FALSE(Got) << "complete before its last piece";
      Got = R.Feed(7, I == 0, Pieces[I]);
    }
    EXPECT_EQ(Got, Text);
  }
}

struct TFeed {
  unsigned long Sender;
  bool First;
  std::string Bytes;
  const char* Completes; // the text this piece completes, nullptr for none
};

struct TReassemblyCase {
  const char* Name;
  std::vector<TFeed> Feeds;
};

const std::string Twenty = "new: ID=\"0123456789a";

const std::vector<TReassemblyCase> ReassemblyCases = {
    {"one piece", {{1, true, "remove: ID=\"a\"", "remove: ID=\"a\""}}},
    {"three pieces",
     {{1, true, Twenty, nullptr},
      {1, false, "abcdefghijklmnopqrst", nullptr},
      {1, false, "uv\"", "new: ID=\"0123456789aabcdefghijklmnopqrstuv\""}}},
    {"two senders interleaved",
     {{1, true, Twenty, nullptr},
      {2, true, "change: ID=\"01234567", nullptr},
      {1, false, "b\"", "new: ID=\"0123456789ab\""},
      {2, false, "c\"", "change: ID=\"01234567c\""}}},
    {"what follows the NUL byte in a piece is padding",
     {{1, true, std::string("remove: ID=a\0junk", 17), "remove: ID=a"}}},
    {"the rest of a message never begun is ignored",
     {{1, false, "remove: ID=a", nullptr}, {1, true, "remove: ID=b", "remove: ID=b"}}},
    {"a sender's new beginning drops what it had begun",
     {{1, true, Twenty, nullptr}, {1, true, "remove: ID=c", "remove: ID=c"}, {1, false, "tail", nullptr}}},
    {"a message without its NUL byte never completes",
     {{1, true, Twenty, nullptr},
      {1, false, "abcdefghijklmnopqrst", nullptr},
      {2, true, "remove: ID=d", "remove: ID=d"}}},
    {"a message done is forgotten: more of it is ignored",
     {{1, true, "remove: ID=e", "remove: ID=e"}, {1, false, "more", nullptr}}},
};

TEST(StartupMessages, ReassemblesBySender) {
  for (const TReassemblyCase& C : ReassemblyCases) {
    SCOPED_TRACE(C.Name);
    TStartupReassembly R;
    for (size_t I = 0; I < C.Feeds.size(); ++I) {
      const TFeed& F = C.Feeds[I];
      auto Got = R.Feed(F.Sender, F.First, Piece(F.Bytes));
      if (F.Completes)
        EXPECT_EQ(Got, std::string(F.Completes)) << "piece " << I;
      else
        EXPECT_FALSE(Got) << "piece " << I << " completed " << *Got;
    }
  }
}

// Garbage without NUL bytes: one endless message, and endless senders beginning messages.
TEST(StartupMessages, GarbageIsBoundedInMemory) {
  TStartupReassembly R;
  const TStartupPiece Junk = Piece("xxxxxxxxxxxxxxxxxxxx");
  ASSERT_FALSE(R.Feed(1, true, Junk));
  for (size_t Sent = 20; Sent <= TStartupReassembly::MaxMessage + 40; Sent += 20)
    ASSERT_FALSE(R.Feed(1, false, Junk));
  // Dropped once too long: its end completes nothing, and the sender's next message is whole.
  EXPECT_FALSE(R.Feed(1, false, Piece("end")));
  EXPECT_EQ(R.Feed(1, true, Piece("remove: ID=f")), "remove: ID=f");

  // A message just at the bound still completes.
  std::string Long(TStartupReassembly::MaxMessage, 'y');
  auto Pieces = SplitStartupMessage(Long);
  std::optional<std::string> Got;
  for (size_t I = 0; I < Pieces.size(); ++I)
    Got = R.Feed(2, I == 0, Pieces[I]);
  EXPECT_EQ(Got, Long);

  // Many senders at once: the longest silent are forgotten, the latest kept.
  for (unsigned long Sender = 100; Sender < 100 + 10 * TStartupReassembly::MaxSenders; ++Sender)
    ASSERT_FALSE(R.Feed(Sender, true, Piece("remove: ID=\"gggggggg")));
  EXPECT_FALSE(R.Feed(100, false, Piece("\"")));
  const unsigned long Latest = 100 + 10 * TStartupReassembly::MaxSenders - 1;
  EXPECT_EQ(R.Feed(Latest, false, Piece("\"")), "remove: ID=\"gggggggg\"");
}

} // namespace
