// The bottom layer of reading: splits the bytes into chunks, checking each chunk's length, name
// and CRC before anyone looks at its data.
#pragma once
#include <cstddef>
#include <cstdint>

namespace png {

struct TChunk {
  uint32_t Type = 0;
  uint32_t Length = 0;
  const uint8_t* Data = nullptr;
};

class TChunkReader {
public:
  TChunkReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  void ReadSignature();
  // The next chunk, CRC checked; false when the data ends exactly at a chunk boundary.
  bool Next(TChunk& Chunk);
  // The type of the next chunk without reading it; false at the end of the data.
  bool PeekType(uint32_t& Type) const;
  size_t Offset() const { return FPos; }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

inline bool IsCritical(uint32_t Type) {
  return (Type & 0x20000000u) == 0;
}

} // namespace png
