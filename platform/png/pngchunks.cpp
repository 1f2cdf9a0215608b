#include "pngchunks.h"

#include <cstring>
#include <libdeflate.h>

#include "pngformat.h"

namespace png {

static bool IsLetter(uint8_t C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

void TChunkReader::ReadSignature() {
  if (FSize < sizeof(Signature)) {
    // A prefix of the signature is a truncated PNG; anything else, nothing included, is not a PNG.
    if (FSize > 0 && std::memcmp(FData, Signature, FSize) == 0)
      ErrUnexpectedEnd();
    ErrInvalidSignature();
  }
  if (std::memcmp(FData, Signature, sizeof(Signature)) != 0)
    ErrInvalidSignature();
  FPos = sizeof(Signature);
}

bool TChunkReader::PeekType(uint32_t& Type) const {
  if (FSize - FPos < 8)
    return false;
  Type = ReadU32(FData + FPos + 4);
  return true;
}

bool TChunkReader::Next(TChunk& Chunk) {
  size_t Left = FSize - FPos;
  if (Left == 0)
    return false;
  if (Left < 8)
    ErrUnexpectedEnd();
  const uint8_t* P = FData + FPos;
  uint32_t Length = ReadU32(P);
  uint32_t Type = ReadU32(P + 4);
  for (int I = 4; I < 8; ++I)
    if (!IsLetter(P[I]))
      ErrInvalidChunkName(Type);
  if (Length > MaxChunkLength)
    ErrChunkLength(Type, Length);
  // Length <= 2^31-1, so the sum cannot overflow a 64-bit count; compare against what is left.
  if (uint64_t(Length) + 12 > Left)
    ErrUnexpectedEndIn(Type);
  uint32_t Expected = ReadU32(P + 8 + Length);
  const uint32_t Crc = libdeflate_crc32(libdeflate_crc32(0, P + 4, 4), P + 8, Length);
  if (Crc != Expected)
    ErrCrc(Type);
  Chunk.Type = Type;
  Chunk.Length = Length;
  Chunk.Data = P + 8;
  FPos += size_t(Length) + 12;
  return true;
}

} // namespace png
