// What the reader and writer share: byte order, chunk names, sizes of a format, Adam7 geometry
// and every error message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "pngimage.h"

namespace png {

constexpr uint8_t Signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr uint32_t MaxChunkLength = 0x7FFFFFFFu;

constexpr uint32_t ChunkType(const char (&Name)[5]) {
  return uint32_t(uint8_t(Name[0])) << 24 | uint32_t(uint8_t(Name[1])) << 16 |
         uint32_t(uint8_t(Name[2])) << 8 | uint32_t(uint8_t(Name[3]));
}
constexpr uint32_t IHDR = ChunkType("IHDR");
constexpr uint32_t PLTE = ChunkType("PLTE");
constexpr uint32_t IDAT = ChunkType("IDAT");
constexpr uint32_t IEND = ChunkType("IEND");
constexpr uint32_t tRNS = ChunkType("tRNS");

inline uint32_t ReadU32(const uint8_t* P) {
  return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | uint32_t(P[3]);
}
inline uint16_t ReadU16(const uint8_t* P) {
  return uint16_t(P[0] << 8 | P[1]);
}
inline void WriteU32(uint8_t* P, uint32_t V) {
  P[0] = uint8_t(V >> 24);
  P[1] = uint8_t(V >> 16);
  P[2] = uint8_t(V >> 8);
  P[3] = uint8_t(V);
}

// The four letters of a chunk type, with anything unprintable shown as \xNN.
std::string ChunkName(uint32_t Type);

inline int Channels(int ColorType) {
  switch (ColorType) {
  case COLOR_RGB:
    return 3;
  case COLOR_GRAYSCALEALPHA:
    return 2;
  case COLOR_RGBALPHA:
    return 4;
  default:
    return 1;
  }
}
inline bool HasAlphaChannel(int ColorType) {
  return ColorType == COLOR_GRAYSCALEALPHA || ColorType == COLOR_RGBALPHA;
}
inline int BitsPerPixel(const TPngHeader& H) {
  return Channels(H.ColorType) * H.BitDepth;
}
// Bytes per complete pixel as the filters count them (1 for packed pixels).
inline int FilterBpp(const TPngHeader& H) {
  return BitsPerPixel(H) >= 8 ? BitsPerPixel(H) / 8 : 1;
}
// Bytes of one row of Width pixels in PNG layout. Width is at most 2^31-1 and a pixel at most 64
// bits, so 64-bit arithmetic cannot overflow.
inline uint64_t PngRowBytes(const TPngHeader& H, uint32_t Width) {
  return (uint64_t(Width) * uint64_t(BitsPerPixel(H)) + 7) / 8;
}

// Raises the error for the first thing wrong with the header's fields.
void ValidateHeader(const TPngHeader& H);
// Bytes of the decoded planes, or UINT64_MAX when that does not fit in 64 bits.
uint64_t PixelBytes(const TPngHeader& H);
// Raises the too-large error unless the header's planes fit in Limit (and in this address space).
void CheckPixelLimit(const TPngHeader& H, size_t Limit);
// Sets the header and allocates the planes (after CheckPixelLimit). Room more bytes, in RoomBuffer,
// follow the colour plane in the same block, which comes after the alpha planes: from the colour
// plane's start to the room's end is one run of memory.
void AllocatePlanes(TPngPixels& P, const TPngHeader& H, size_t Room = 0, TPngBuffer* RoomBuffer = nullptr);

struct TPass {
  uint32_t X0, Y0, DX, DY;
};
constexpr TPass Adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
inline uint32_t PassExtent(uint32_t Full, uint32_t Start, uint32_t Step) {
  return Full > Start ? (Full - Start + Step - 1) / Step : 0;
}

// ---- Errors: one function per cause, so each message is written once. ----
[[noreturn]] void ErrInvalidSignature();
[[noreturn]] void ErrCrc(uint32_t Type);
[[noreturn]] void ErrUnexpectedEnd();
[[noreturn]] void ErrUnexpectedEndIn(uint32_t Type);
[[noreturn]] void ErrChunkLength(uint32_t Type, uint32_t Length);
[[noreturn]] void ErrInvalidChunkName(uint32_t Type);
[[noreturn]] void ErrMissingHeader();
[[noreturn]] void ErrFirstChunkNotHeader(uint32_t Type);
[[noreturn]] void ErrHeaderLength(uint32_t Length);
[[noreturn]] void ErrBitDepth(int BitDepth, int ColorType);
[[noreturn]] void ErrColorType(int ColorType);
[[noreturn]] void ErrZeroSize(uint32_t Width, uint32_t Height);
[[noreturn]] void ErrDimensionTooLarge(uint32_t Width, uint32_t Height);
[[noreturn]] void ErrTooLarge(uint32_t Width, uint32_t Height, uint64_t Bytes, uint64_t Limit);
[[noreturn]] void ErrCompressionMethod(int Method);
[[noreturn]] void ErrFilterMethod(int Method);
[[noreturn]] void ErrInterlaceMethod(int Method);
[[noreturn]] void ErrPaletteLength(uint32_t Length);
[[noreturn]] void ErrPaletteTooLong(int Entries, int BitDepth);
[[noreturn]] void ErrPaletteRequired();
[[noreturn]] void ErrPaletteNotAllowed(int ColorType);
[[noreturn]] void ErrTrnsNotAllowed(int ColorType);
[[noreturn]] void ErrTrnsLength(uint32_t Length, int ColorType);
[[noreturn]] void ErrTrnsTooLong(uint32_t Entries, int PaletteCount);
[[noreturn]] void ErrUnknownCritical(uint32_t Type);
[[noreturn]] void ErrOutOfOrder(uint32_t Type, const char* Why);
[[noreturn]] void ErrMissingImageData();
[[noreturn]] void ErrMissingEnd();
[[noreturn]] void ErrCorruptData(const char* ZlibReason);
[[noreturn]] void ErrTooMuchData();
[[noreturn]] void ErrTooLittleData();
[[noreturn]] void ErrFilterType(int Type, uint32_t Row);
[[noreturn]] void ErrFilterTypeInPass(int Type, uint32_t Row, int Pass);
[[noreturn]] void ErrPixelOutOfRange(int X, int Y, uint32_t Width, uint32_t Height);
[[noreturn]] void ErrRowOutOfRange(int Y, uint32_t Height);
[[noreturn]] void ErrPaletteIndex(int Index, int Count);
[[noreturn]] void ErrNoPalette();
[[noreturn]] void ErrNotKeptChunk(const std::string& Name);
[[noreturn]] void ErrNoTransparentColor(int ColorType);
[[noreturn]] void ErrWriteFailed(const char* ZlibReason);

} // namespace png
