#include "pngformat.h"

#include <cinttypes>

const char* PngErrorName(TPngError Code) {
  switch (Code) {
  case TPngError::InvalidSignature:
    return "InvalidSignature";
  case TPngError::Crc:
    return "Crc";
  case TPngError::UnexpectedEnd:
    return "UnexpectedEnd";
  case TPngError::ChunkLength:
    return "ChunkLength";
  case TPngError::InvalidChunkName:
    return "InvalidChunkName";
  case TPngError::MissingHeader:
    return "MissingHeader";
  case TPngError::HeaderLength:
    return "HeaderLength";
  case TPngError::BitDepth:
    return "BitDepth";
  case TPngError::ColorType:
    return "ColorType";
  case TPngError::ZeroSize:
    return "ZeroSize";
  case TPngError::DimensionTooLarge:
    return "DimensionTooLarge";
  case TPngError::TooLarge:
    return "TooLarge";
  case TPngError::DataTooLarge:
    return "DataTooLarge";
  case TPngError::CompressionMethod:
    return "CompressionMethod";
  case TPngError::FilterMethod:
    return "FilterMethod";
  case TPngError::InterlaceMethod:
    return "InterlaceMethod";
  case TPngError::PaletteLength:
    return "PaletteLength";
  case TPngError::PaletteTooLong:
    return "PaletteTooLong";
  case TPngError::PaletteRequired:
    return "PaletteRequired";
  case TPngError::PaletteNotAllowed:
    return "PaletteNotAllowed";
  case TPngError::TrnsNotAllowed:
    return "TrnsNotAllowed";
  case TPngError::TrnsLength:
    return "TrnsLength";
  case TPngError::TrnsTooLong:
    return "TrnsTooLong";
  case TPngError::UnknownCritical:
    return "UnknownCritical";
  case TPngError::ChunkOrder:
    return "ChunkOrder";
  case TPngError::MissingImageData:
    return "MissingImageData";
  case TPngError::MissingEnd:
    return "MissingEnd";
  case TPngError::CorruptData:
    return "CorruptData";
  case TPngError::TooMuchData:
    return "TooMuchData";
  case TPngError::TooLittleData:
    return "TooLittleData";
  case TPngError::FilterType:
    return "FilterType";
  case TPngError::PixelOutOfRange:
    return "PixelOutOfRange";
  case TPngError::RowOutOfRange:
    return "RowOutOfRange";
  case TPngError::PaletteIndex:
    return "PaletteIndex";
  case TPngError::NoPalette:
    return "NoPalette";
  case TPngError::NotKeptChunk:
    return "NotKeptChunk";
  case TPngError::NoTransparentColor:
    return "NoTransparentColor";
  case TPngError::WriteFailed:
    return "WriteFailed";
  case TPngError::StoredLengthMissing:
    return "StoredLengthMissing";
  case TPngError::StoredDataTruncated:
    return "StoredDataTruncated";
  case TPngError::StoredDataTrailing:
    return "StoredDataTrailing";
  }
  return "?";
}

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

void AllocatePlanes(TPngPixels& P, const TPngHeader& H, size_t Room, TPngBuffer* RoomBuffer) {
  TPngHeader Colour = H;
  if (HasAlphaChannel(H.ColorType))
    Colour.ColorType = H.ColorType == COLOR_RGBALPHA ? COLOR_RGB : COLOR_GRAYSCALE;
  P.Header = H;
  P.RowBytes = static_cast<size_t>(PngRowBytes(Colour, H.Width));
  // CheckPixelLimit has bounded the sum of these sizes to SIZE_MAX/2.
  size_t AlphaBytes = HasAlphaChannel(H.ColorType) ? size_t(H.Width) * H.Height : 0;
  TPngBuffer Unused;
  size_t Sizes[] = {AlphaBytes, H.BitDepth == 16 ? AlphaBytes : 0, P.RowBytes * H.Height, Room};
  TPngBuffer* Planes[] = {&P.Alpha, &P.AlphaLow, &P.Color, RoomBuffer ? RoomBuffer : &Unused};
  TPngBuffer::AllocateTogether(Planes, Sizes, 4);
}

void ErrInvalidSignature() {
  throw EPngError(TPngError::InvalidSignature, "Invalid PNG signature");
}
void ErrCrc(uint32_t Type) {
  throw EPngError(TPngError::Crc, Format("CRC error in PNG chunk %s", ChunkName(Type).c_str()));
}
void ErrUnexpectedEnd() {
  throw EPngError(TPngError::UnexpectedEnd, "Unexpected end of PNG data");
}
void ErrUnexpectedEndIn(uint32_t Type) {
  throw EPngError(TPngError::UnexpectedEnd,
                  Format("Unexpected end of PNG data in chunk %s", ChunkName(Type).c_str()));
}
void ErrChunkLength(uint32_t Type, uint32_t Length) {
  throw EPngError(TPngError::ChunkLength,
                  Format("PNG chunk %s length %" PRIu32 " is above 2^31-1", ChunkName(Type).c_str(), Length));
}
void ErrInvalidChunkName(uint32_t Type) {
  throw EPngError(TPngError::InvalidChunkName, Format("Invalid PNG chunk name %s", ChunkName(Type).c_str()));
}
void ErrMissingHeader() {
  throw EPngMissingHeader("Missing PNG header");
}
void ErrFirstChunkNotHeader(uint32_t Type) {
  throw EPngMissingHeader(
      Format("Missing PNG header: the first chunk is %s, not IHDR", ChunkName(Type).c_str()));
}
void ErrHeaderLength(uint32_t Length) {
  throw EPngError(TPngError::HeaderLength,
                  Format("Invalid PNG header length %" PRIu32 " (must be 13)", Length));
}
void ErrBitDepth(int BitDepth, int ColorType) {
  throw EPngError(TPngError::BitDepth,
                  Format("Invalid PNG bit depth %d for colour type %d", BitDepth, ColorType));
}
void ErrColorType(int ColorType) {
  throw EPngError(TPngError::ColorType, Format("Invalid PNG colour type %d", ColorType));
}
void ErrZeroSize(uint32_t Width, uint32_t Height) {
  throw EPngError(TPngError::ZeroSize,
                  Format("Invalid PNG image size %" PRIu32 "x%" PRIu32 ": width and height must not be zero",
                         Width, Height));
}
void ErrDimensionTooLarge(uint32_t Width, uint32_t Height) {
  throw EPngError(TPngError::DimensionTooLarge, Format("Invalid PNG image size %" PRIu32 "x%" PRIu32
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
  throw EPngError(TPngError::CompressionMethod, Format("Invalid PNG compression method %d", Method));
}
void ErrFilterMethod(int Method) {
  throw EPngError(TPngError::FilterMethod, Format("Invalid PNG filter method %d", Method));
}
void ErrInterlaceMethod(int Method) {
  throw EPngError(TPngError::InterlaceMethod, Format("Invalid PNG interlace method %d", Method));
}
void ErrPaletteLength(uint32_t Length) {
  throw EPngError(
      TPngError::PaletteLength,
      Format("Invalid PNG palette length %" PRIu32 " (must be a multiple of 3 from 3 to 768)", Length));
}
void ErrPaletteTooLong(int Entries, int BitDepth) {
  throw EPngError(TPngError::PaletteTooLong,
                  Format("Invalid PNG palette length: %d entries for bit depth %d", Entries, BitDepth));
}
void ErrPaletteRequired() {
  throw EPngError(TPngError::PaletteRequired,
                  "Missing PNG palette: colour type 3 needs a PLTE chunk before IDAT");
}
void ErrPaletteNotAllowed(int ColorType) {
  throw EPngError(TPngError::PaletteNotAllowed,
                  Format("PNG palette not allowed for colour type %d", ColorType));
}
void ErrTrnsNotAllowed(int ColorType) {
  throw EPngError(TPngError::TrnsNotAllowed,
                  Format("Invalid PNG tRNS chunk: not allowed for colour type %d", ColorType));
}
void ErrTrnsLength(uint32_t Length, int ColorType) {
  throw EPngError(TPngError::TrnsLength,
                  Format("Invalid PNG tRNS chunk: length %" PRIu32 " for colour type %d", Length, ColorType));
}
void ErrTrnsTooLong(uint32_t Entries, int PaletteCount) {
  throw EPngError(
      TPngError::TrnsTooLong,
      Format("Invalid PNG tRNS chunk: %" PRIu32 " alphas for %d palette entries", Entries, PaletteCount));
}
void ErrUnknownCritical(uint32_t Type) {
  throw EPngError(TPngError::UnknownCritical,
                  Format("Unknown critical PNG chunk %s", ChunkName(Type).c_str()));
}
void ErrOutOfOrder(uint32_t Type, const char* Why) {
  throw EPngError(TPngError::ChunkOrder,
                  Format("PNG chunk %s out of order: %s", ChunkName(Type).c_str(), Why));
}
void ErrMissingImageData() {
  throw EPngError(TPngError::MissingImageData, "Missing PNG chunk IDAT");
}
void ErrMissingEnd() {
  throw EPngError(TPngError::MissingEnd, "Missing PNG chunk IEND");
}
void ErrCorruptData(const char* ZlibReason) {
  throw EPngError(TPngError::CorruptData,
                  Format("Corrupt PNG image data: %s", ZlibReason ? ZlibReason : "unknown zlib error"));
}
void ErrTooMuchData() {
  throw EPngError(TPngError::TooMuchData,
                  "Too much PNG image data: the compressed stream holds more than the image needs");
}
void ErrTooLittleData() {
  throw EPngError(TPngError::TooLittleData,
                  "Too little PNG image data: the compressed stream ends before the last row");
}
void ErrFilterType(int Type, uint32_t Row) {
  throw EPngError(TPngError::FilterType, Format("Invalid PNG filter type %d in row %" PRIu32, Type, Row));
}
void ErrFilterTypeInPass(int Type, uint32_t Row, int Pass) {
  throw EPngError(
      TPngError::FilterType,
      Format("Invalid PNG filter type %d in row %" PRIu32 " of interlace pass %d", Type, Row, Pass));
}
void ErrPixelOutOfRange(int X, int Y, uint32_t Width, uint32_t Height) {
  throw EPngError(
      TPngError::PixelOutOfRange,
      Format("PNG pixel (%d, %d) is outside the %" PRIu32 "x%" PRIu32 " picture", X, Y, Width, Height));
}
void ErrRowOutOfRange(int Y, uint32_t Height) {
  throw EPngError(TPngError::RowOutOfRange,
                  Format("PNG row %d is outside the picture's %" PRIu32 " rows", Y, Height));
}
void ErrPaletteIndex(int Index, int Count) {
  throw EPngError(TPngError::PaletteIndex,
                  Format("PNG palette index %d out of range (%d entries)", Index, Count));
}
void ErrNoPalette() {
  throw EPngError(TPngError::NoPalette, "The PNG picture has no palette");
}
void ErrNotKeptChunk(const std::string& Name) {
  throw EPngError(TPngError::NotKeptChunk, Format("PNG chunk %s is not one that is kept", Name.c_str()));
}
void ErrNoTransparentColor(int ColorType) {
  throw EPngError(TPngError::NoTransparentColor,
                  Format("A PNG transparent colour needs colour type 0 or 2, not %d", ColorType));
}
void ErrWriteFailed(const char* ZlibReason) {
  throw EPngError(TPngError::WriteFailed,
                  Format("PNG compression failed: %s", ZlibReason ? ZlibReason : "unknown zlib error"));
}

} // namespace png
