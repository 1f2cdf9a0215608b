// The program's own description with its own picture cut short or damaged at every chunk
// boundary: the read fails with the PNG reader's error for exactly that fault (its code, its message
// passed on whole), on the line of the picture's Data, and the half-read form goes without a leak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "bad_input.h"
#include "pngimage.h"

namespace {

struct TChunkAt {
  size_t Offset; // of its length field
  uint32_t Length;
  std::string Name;
};

uint32_t ReadU32(const std::vector<uint8_t>& B, size_t At) {
  return uint32_t(B[At]) << 24 | uint32_t(B[At + 1]) << 16 | uint32_t(B[At + 2]) << 8 | B[At + 3];
}

// The program's description split around the hex of its picture data, and the picture's bytes.
class TProgram {
public:
  TProgram() {
    Text = BadInput::ProgramDescription();
    size_t Prop = Text.find("PngImage.Data = {");
    if (Prop == std::string::npos)
      throw std::runtime_error("no picture in the program's description");
    Line = 1 +
           static_cast<int>(std::count(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(Prop), '\n'));
    Open = Text.find('{', Prop) + 1;
    Close = Text.find('}', Open);
    std::string Hex;
    for (size_t I = Open; I < Close; ++I)
      if (std::isxdigit(static_cast<unsigned char>(Text[I])))
        Hex += Text[I];
    for (size_t I = 8; I + 1 < Hex.size(); I += 2)
      Png.push_back(static_cast<uint8_t>(std::stoi(Hex.substr(I, 2), nullptr, 16)));
    for (size_t At = 8; At + 8 <= Png.size();) {
      uint32_t Length = ReadU32(Png, At);
      Chunks.push_back({At, Length,
                        std::string(Png.begin() + static_cast<std::ptrdiff_t>(At + 4),
                                    Png.begin() + static_cast<std::ptrdiff_t>(At + 8))});
      At += size_t(Length) + 12;
    }
  }

  // The description carrying Bytes as its picture, its stored length right.
  std::string With(const std::vector<uint8_t>& Bytes) const {
    std::string Hex;
    char B[3];
    auto Count = static_cast<uint32_t>(Bytes.size());
    for (int I = 0; I < 4; ++I) {
      std::snprintf(B, sizeof B, "%02X", (Count >> (8 * I)) & 0xFF);
      Hex += B;
    }
    for (uint8_t Byte : Bytes) {
      std::snprintf(B, sizeof B, "%02X", Byte);
      Hex += B;
    }
    return Text.substr(0, Open) + Hex + Text.substr(Close);
  }

  // What the read must say about a picture fault the PNG reader describes as PngMessage.
  std::string Expected(const std::string& PngMessage) const {
    return "Error reading form description, line " + std::to_string(Line) +
           ": invalid value for Data: " + PngMessage;
  }

  std::string Text;
  int Line = 0;
  size_t Open = 0, Close = 0;
  std::vector<uint8_t> Png;
  std::vector<TChunkAt> Chunks;
};

const TProgram& Program() {
  static const TProgram P;
  return P;
}

// The PNG reader refuses Bytes with Code, naming Chunk (when given) in its message, and the
// description's read fails with that message on the picture's line.
void ExpectFault(const std::vector<uint8_t>& Bytes, TPngError Code, const std::string& Chunk = "") {
  std::string PngMessage;
  try {
    TPngImage Png;
    TCustomMemoryStream Stream(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    Png.LoadFromStream(&Stream);
    ADD_FAILURE() << "the PNG reader took it";
  } catch (const EPngError& E) {
    EXPECT_STREQ(PngErrorName(E.Code()), PngErrorName(Code)) << E.Message();
    if (!Chunk.empty()) {
      EXPECT_NE(E.Message().find(" " + Chunk), std::string::npos) << E.Message();
    }
    PngMessage = E.Message();
  }
  std::optional<std::string> Error = BadInput::ReadError(Program().With(Bytes));
  ASSERT_TRUE(Error.has_value()) << "read without an error";
  EXPECT_EQ(*Error, Program().Expected(PngMessage));
}

std::vector<uint8_t> Prefix(size_t Length) {
  const std::vector<uint8_t>& Png = Program().Png;
  return std::vector<uint8_t>(Png.begin(), Png.begin() + static_cast<std::ptrdiff_t>(Length));
}

TEST(BadProgramPicture, TheProgramsOwnPictureReadsAndHasItsChunks) {
  ASSERT_GE(Program().Chunks.size(), 3u);
  EXPECT_EQ(Program().Chunks.front().Name, "IHDR");
  EXPECT_EQ(Program().Chunks.back().Name, "IEND");
  EXPECT_EQ(BadInput::ReadError(Program().With(Program().Png)), std::nullopt);
}

TEST(BadProgramPicture, CutAtEveryChunkBoundary) {
  const TProgram& P = Program();
  ExpectFault(Prefix(0), TPngError::InvalidSignature);
  ExpectFault(Prefix(4), TPngError::UnexpectedEnd);
  bool ImageDataSeen = false;
  for (size_t I = 0; I < P.Chunks.size(); ++I) {
    const TChunkAt& C = P.Chunks[I];
    SCOPED_TRACE(C.Name + " at " + std::to_string(C.Offset));
    bool InImageData = ImageDataSeen && C.Name == "IDAT" && P.Chunks[I - 1].Name == "IDAT";
    // Between two chunks: what is missing is what the file has not had yet.
    TPngError AtStart = I == 0           ? TPngError::UnexpectedEnd
                        : InImageData    ? TPngError::TooLittleData
                        : !ImageDataSeen ? TPngError::MissingImageData
                                         : TPngError::MissingEnd;
    ExpectFault(Prefix(C.Offset), AtStart);
    ExpectFault(Prefix(C.Offset + 4), TPngError::UnexpectedEnd);
    ExpectFault(Prefix(C.Offset + 8), TPngError::UnexpectedEnd, C.Name);
    if (C.Length > 1)
      ExpectFault(Prefix(C.Offset + 8 + C.Length / 2), TPngError::UnexpectedEnd, C.Name);
    ExpectFault(Prefix(C.Offset + 8 + C.Length), TPngError::UnexpectedEnd, C.Name);
    ExpectFault(Prefix(C.Offset + 8 + C.Length + 3), TPngError::UnexpectedEnd, C.Name);
    ImageDataSeen = ImageDataSeen || C.Name == "IDAT";
  }
}

TEST(BadProgramPicture, DamagedAtEveryChunk) {
  const TProgram& P = Program();
  std::vector<uint8_t> Signature = P.Png;
  Signature[1] = 'p';
  ExpectFault(Signature, TPngError::InvalidSignature);
  for (const TChunkAt& C : P.Chunks) {
    SCOPED_TRACE(C.Name + " at " + std::to_string(C.Offset));
    if (C.Length > 0) {
      std::vector<uint8_t> Data = P.Png;
      Data[C.Offset + 8] ^= 0x01;
      ExpectFault(Data, TPngError::Crc, C.Name);
    }
    std::vector<uint8_t> Crc = P.Png;
    Crc[C.Offset + 8 + C.Length + 3] ^= 0x80;
    ExpectFault(Crc, TPngError::Crc, C.Name);

    std::vector<uint8_t> Name = P.Png;
    Name[C.Offset + 4] = '?';
    ExpectFault(Name, TPngError::InvalidChunkName, "\\x3F" + C.Name.substr(1));

    std::vector<uint8_t> Huge = P.Png;
    Huge[C.Offset] |= 0x80;
    ExpectFault(Huge, TPngError::ChunkLength, C.Name + " length " + std::to_string(C.Length | 0x80000000u));

    // One byte longer than it is: its CRC is read one byte late, or, for the last chunk, past the end.
    std::vector<uint8_t> Longer = P.Png;
    for (int K = 0; K < 4; ++K)
      Longer[C.Offset + size_t(K)] = static_cast<uint8_t>((C.Length + 1) >> (24 - 8 * K));
    bool Last = C.Offset + 12 + C.Length == P.Png.size();
    ExpectFault(Longer, Last ? TPngError::UnexpectedEnd : TPngError::Crc, C.Name);
  }
}

} // namespace
