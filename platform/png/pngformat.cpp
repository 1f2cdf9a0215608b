#include "pngformat.h"

#include <cinttypes>

namespace png {

std::string ChunkName(uint32_t Type) {
  std::string S;
  for (int Shift = 24; Shift >= 0; Shift -= 8) {
    auto C = static_cast<unsigned char>(Type >> Shift);
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'))
      S += static_cast<char>(C);
    else
      S += Format("\\x%02X", C);
  }
  return S;
}

void ValidateHeader(const TPngHeader& H) {
  if (H.Width == 0 || H.Height == 0)
    ErrZeroSize(H.Width, H.Height);
  if (H.Width > MaxChunkLength || H.Height > MaxChunkLength)
    ErrDimensionTooLarge(H.Width, H.Height);
  bool DepthOk = false;
  switch (H.ColorType) {
  case COLOR_GRAYSCALE:
    DepthOk = H.BitDepth == 1 || H.BitDepth == 2 || H.BitDepth == 4 || H.BitDepth == 8 || H.BitDepth == 16;
    break;
  case COLOR_PALETTE:
    DepthOk = H.BitDepth == 1 || H.BitDepth == 2 || H.BitDepth == 4 || H.BitDepth == 8;
    break;
  case COLOR_RGB:
  case COLOR_GRAYSCALEALPHA:
  case COLOR_RGBALPHA:
    DepthOk = H.BitDepth == 8 || H.BitDepth == 16;
    break;
  default:
    ErrColorType(H.ColorType);
  }
  if (!DepthOk)
    ErrBitDepth(H.BitDepth, H.ColorType);
  if (H.CompressionMethod != 0)
    ErrCompressionMethod(H.CompressionMethod);
  if (H.FilterMethod != 0)
    ErrFilterMethod(H.FilterMethod);
  if (H.InterlaceMethod > 1)
    ErrInterlaceMethod(H.InterlaceMethod);
}

uint64_t PixelBytes(const TPngHeader& H) {
  TPngHeader Colour = H;
  if (HasAlphaChannel(H.ColorType))
    Colour.ColorType = H.ColorType == COLOR_RGBALPHA ? COLOR_RGB : COLOR_GRAYSCALE;
  uint64_t Total = 0, AlphaBytes = 0;
  if (__builtin_mul_overflow(PngRowBytes(Colour, H.Width), uint64_t(H.Height), &Total))
    return UINT64_MAX;
  if (HasAlphaChannel(H.ColorType)) {
    if (__builtin_mul_overflow(uint64_t(H.Width) * (H.BitDepth / 8), uint64_t(H.Height), &AlphaBytes))
      return UINT64_MAX;
    if (__builtin_add_overflow(Total, AlphaBytes, &Total))
      return UINT64_MAX;
  }
  return Total;
}

void CheckPixelLimit(const TPngHeader& H, size_t Limit) {
  uint64_t Bound = Limit;
  // The planes must also be addressable: on 32-bit Windows size_t is the tighter bound.
  if (uint64_t(SIZE_MAX) / 2 < Bound)
    Bound = uint64_t(SIZE_MAX) / 2;
  uint64_t Bytes = PixelBytes(H);
  if (Bytes > Bound)
    ErrTooLarge(H.Width, H.Height, Bytes, Bound);
}

void AllocatePlanes(TPngPixels& P, const TPngHeader& H) {
  TPngHeader Colour = H;
  if (HasAlphaChannel(H.ColorType))
    Colour.ColorType = H.ColorType == COLOR_RGBALPHA ? COLOR_RGB : COLOR_GRAYSCALE;
  P.Header = H;
  P.RowBytes = static_cast<size_t>(PngRowBytes(Colour, H.Width));
  // CheckPixelLimit has bounded the sum of these sizes to SIZE_MAX/2.
  size_t AlphaBytes = HasAlphaChannel(H.ColorType) ? size_t(H.Width) * H.Height : 0;
  size_t Sizes[] = {P.RowBytes * H.Height, AlphaBytes, H.BitDepth == 16 ? AlphaBytes : 0};
  TPngBuffer* Planes[] = {&P.Color, &P.Alpha, &P.AlphaLow};
  TPngBuffer::AllocateTogether(Planes, Sizes, 3);
}

void ErrInvalidSignature() {
  throw EPngError("Invalid PNG signature");
}
void ErrCrc(uint32_t Type) {
  throw EPngError(Format("CRC error in PNG chunk %s", ChunkName(Type).c_str()));
}
void ErrUnexpectedEnd() {
  throw EPngError("Unexpected end of PNG data");
}
void ErrUnexpectedEndIn(uint32_t Type) {
  throw EPngError(Format("Unexpected end of PNG data in chunk %s", ChunkName(Type).c_str()));
}
void ErrChunkLength(uint32_t Type, uint32_t Length) {
  throw EPngError(Format("PNG chunk %s length %" PRIu32 " is above 2^31-1", ChunkName(Type).c_str(), Length));
}
void ErrInvalidChunkName(uint32_t Type) {
  throw EPngError(Format("Invalid PNG chunk name %s", ChunkName(Type).c_str()));
}
void ErrMissingHeader() {
  throw EPngMissingHeader("Missing PNG header");
}
void ErrFirstChunkNotHeader(uint32_t Type) {
  throw EPngMissingHeader(
      Format("Missing PNG header: the first chunk is %s, not IHDR", ChunkName(Type).c_str()));
}
void ErrHeaderLength(uint32_t Length) {
  throw EPngError(Format("Invalid PNG header length %" PRIu32 " (must be 13)", Length));
}
void ErrBitDepth(int BitDepth, int ColorType) {
  throw EPngError(Format("Invalid PNG bit depth %d for colour type %d", BitDepth, ColorType));
}
void ErrColorType(int ColorType) {
  throw EPngError(Format("Invalid PNG colour type %d", ColorType));
}
void ErrZeroSize(uint32_t Width, uint32_t Height) {
  throw EPngError(Format("Invalid PNG image size %" PRIu32 "x%" PRIu32 ": width and height must not be zero",
                         Width, Height));
}
void ErrDimensionTooLarge(uint32_t Width, uint32_t Height) {
  throw EPngError(Format("Invalid PNG image size %" PRIu32 "x%" PRIu32
                         ": width and height must not exceed 2^31-1",
                         Width, Height));
}
void ErrTooLarge(uint32_t Width, uint32_t Height, uint64_t Bytes, uint64_t Limit) {
  std::string Need = Bytes == UINT64_MAX ? std::string("more than 2^64") : Format("%" PRIu64, Bytes);
  throw EPngTooLarge(Format("PNG image too large: %" PRIu32 "x%" PRIu32
                            " needs %s bytes of pixels, above the limit of %" PRIu64 " bytes",
                            Width, Height, Need.c_str(), Limit));
}
void ErrCompressionMethod(int Method) {
  throw EPngError(Format("Invalid PNG compression method %d", Method));
}
void ErrFilterMethod(int Method) {
  throw EPngError(Format("Invalid PNG filter method %d", Method));
}
void ErrInterlaceMethod(int Method) {
  throw EPngError(Format("Invalid PNG interlace method %d", Method));
}
void ErrPaletteLength(uint32_t Length) {
  throw EPngError(
      Format("Invalid PNG palette length %" PRIu32 " (must be a multiple of 3 from 3 to 768)", Length));
}
void ErrPaletteTooLong(int Entries, int BitDepth) {
  throw EPngError(Format("Invalid PNG palette length: %d entries for bit depth %d", Entries, BitDepth));
}
void ErrPaletteRequired() {
  throw EPngError("Missing PNG palette: colour type 3 needs a PLTE chunk before IDAT");
}
void ErrPaletteNotAllowed(int ColorType) {
  throw EPngError(Format("PNG palette not allowed for colour type %d", ColorType));
}
void ErrTrnsNotAllowed(int ColorType) {
  throw EPngError(Format("Invalid PNG tRNS chunk: not allowed for colour type %d", ColorType));
}
void ErrTrnsLength(uint32_t Length, int ColorType) {
  throw EPngError(Format("Invalid PNG tRNS chunk: length %" PRIu32 " for colour type %d", Length, ColorType));
}
void ErrTrnsTooLong(uint32_t Entries, int PaletteCount) {
  throw EPngError(
      Format("Invalid PNG tRNS chunk: %" PRIu32 " alphas for %d palette entries", Entries, PaletteCount));
}
void ErrUnknownCritical(uint32_t Type) {
  throw EPngError(Format("Unknown critical PNG chunk %s", ChunkName(Type).c_str()));
}
void ErrOutOfOrder(uint32_t Type, const char* Why) {
  throw EPngError(Format("PNG chunk %s out of order: %s", ChunkName(Type).c_str(), Why));
}
void ErrMissingImageData() {
  throw EPngError("Missing PNG chunk IDAT");
}
void ErrMissingEnd() {
  throw EPngError("Missing PNG chunk IEND");
}
void ErrCorruptData(const char* ZlibReason) {
  throw EPngError(Format("Corrupt PNG image data: %s", ZlibReason ? ZlibReason : "unknown zlib error"));
}
void ErrTooMuchData() {
  throw EPngError("Too much PNG image data: the compressed stream holds more than the image needs");
}
void ErrTooLittleData() {
  throw EPngError("Too little PNG image data: the compressed stream ends before the last row");
}
void ErrFilterType(int Type, uint32_t Row) {
  throw EPngError(Format("Invalid PNG filter type %d in row %" PRIu32, Type, Row));
}
void ErrFilterTypeInPass(int Type, uint32_t Row, int Pass) {
  throw EPngError(
      Format("Invalid PNG filter type %d in row %" PRIu32 " of interlace pass %d", Type, Row, Pass));
}
void ErrPixelOutOfRange(int X, int Y, uint32_t Width, uint32_t Height) {
  throw EPngError(
      Format("PNG pixel (%d, %d) is outside the %" PRIu32 "x%" PRIu32 " picture", X, Y, Width, Height));
}
void ErrRowOutOfRange(int Y, uint32_t Height) {
  throw EPngError(Format("PNG row %d is outside the picture's %" PRIu32 " rows", Y, Height));
}
void ErrPaletteIndex(int Index, int Count) {
  throw EPngError(Format("PNG palette index %d out of range (%d entries)", Index, Count));
}
void ErrNoPalette() {
  throw EPngError("The PNG picture has no palette");
}
void ErrNotKeptChunk(const std::string& Name) {
  throw EPngError(Format("PNG chunk %s is not one that is kept", Name.c_str()));
}
void ErrNoTransparentColor(int ColorType) {
  throw EPngError(Format("A PNG transparent colour needs colour type 0 or 2, not %d", ColorType));
}
void ErrWriteFailed(const char* ZlibReason) {
  throw EPngError(Format("PNG compression failed: %s", ZlibReason ? ZlibReason : "unknown zlib error"));
}

} // namespace png
