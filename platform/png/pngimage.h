// The PNG picture: reads and writes PNG files and gives access to their pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "canvas.h"
#include "classes.h"
#include "pngbuffer.h"

// What went wrong with a PNG picture, one value per cause, so a caller can tell faults apart
// without reading the message (as libspng's error numbers do).
enum class TPngError : uint8_t {
  InvalidSignature,
  Crc,
  UnexpectedEnd,
  ChunkLength,
  InvalidChunkName,
  MissingHeader,
  HeaderLength,
  BitDepth,
  ColorType,
  ZeroSize,
  DimensionTooLarge,
  TooLarge,
  DataTooLarge,
  CompressionMethod,
  FilterMethod,
  InterlaceMethod,
  PaletteLength,
  PaletteTooLong,
  PaletteRequired,
  PaletteNotAllowed,
  TrnsNotAllowed,
  TrnsLength,
  TrnsTooLong,
  UnknownCritical,
  ChunkOrder,
  MissingImageData,
  MissingEnd,
  CorruptData,
  TooMuchData,
  TooLittleData,
  FilterType,
  PixelOutOfRange,
  RowOutOfRange,
  PaletteIndex,
  NoPalette,
  NotKeptChunk,
  NoTransparentColor,
  WriteFailed,
  StoredLengthMissing,
  StoredDataTruncated,
  StoredDataTrailing,
};

// The value's own name ("Crc"), for logs and tables of expected failures.
const char* PngErrorName(TPngError Code);

// Any failure to read, write or handle a PNG picture: its cause, and a message naming what is wrong.
class EPngError : public Exception {
public:
  EPngError(TPngError Code, std::string Msg) : Exception(std::move(Msg)), FCode(Code) {}
  TPngError Code() const noexcept { return FCode; }

private:
  TPngError FCode;
};

// Raised by operations that need a picture when there is none ("Missing PNG header").
class EPngMissingHeader : public EPngError {
public:
  explicit EPngMissingHeader(std::string Msg) : EPngError(TPngError::MissingHeader, std::move(Msg)) {}
};

// A picture whose pixels would exceed the pixel limit.
class EPngTooLarge : public EPngError {
public:
  explicit EPngTooLarge(std::string Msg) : EPngError(TPngError::TooLarge, std::move(Msg)) {}
};

// The fields of the IHDR chunk.
struct TPngHeader {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint8_t BitDepth = 0;
  uint8_t ColorType = 0;
  uint8_t CompressionMethod = 0;
  uint8_t FilterMethod = 0;
  uint8_t InterlaceMethod = 0;
};

// PNG colour types.
enum : int {
  COLOR_GRAYSCALE = 0,
  COLOR_RGB = 2,
  COLOR_PALETTE = 3,
  COLOR_GRAYSCALEALPHA = 4,
  COLOR_RGBALPHA = 6,
};

// ptmNone: every pixel is opaque.
// ptmBit: each pixel is either opaque or fully transparent, and TransparentColor() names the one
//   colour that is transparent: a grey or RGB picture with a tRNS key colour, or a palette picture
//   whose tRNS alphas are all 0 or 255, with at least one 0, where the transparent entries share
//   one colour that no opaque entry has.
// ptmPartial: pictures with an alpha channel (colour types 4 and 6) and every other palette
//   picture with a tRNS alpha below 255.
enum TPngTransparencyMode { ptmNone, ptmBit, ptmPartial };

// An ancillary chunk kept from the file so that saving writes it again.
struct TPngChunk {
  std::string Name;
  std::vector<uint8_t> Data;
};

// The decoded picture. Pixels are kept in the file's own format: the colour samples of each row
// in PNG byte order (packed for bit depths below 8, big-endian for 16), and for colour types 4 and
// 6 the alpha in a separate plane of one byte per pixel (its high byte; the low bytes of 16-bit
// alpha live in a second plane so that saving loses nothing).
struct TPngPixels {
  TPngHeader Header;
  size_t RowBytes = 0; // bytes per row of the colour plane
  TPngBuffer Color;
  TPngBuffer Alpha;
  TPngBuffer AlphaLow;
  int PaletteCount = 0;
  uint8_t Palette[256][3] = {}; // entries past PaletteCount are black
  uint8_t PaletteAlpha[256];    // 255 unless tRNS says otherwise
  int TrnsCount = 0;            // palette alphas given by the file (or set since)
  bool HasKey = false;          // grey/RGB tRNS key, in the picture's sample range
  uint16_t Key[3] = {};         // grey in Key[0]
  std::vector<TPngChunk> Kept;

  TPngPixels() {
    for (auto& A : PaletteAlpha)
      A = 255;
  }
};

class TPngImage : public TPersistent {
  SPLASH_CLASS(TPngImage)
public:
  TPngImage();
  ~TPngImage() override;

  bool Empty() const { return FPixels.Header.Width == 0; }
  int Width() const { return static_cast<int>(FPixels.Header.Width); }
  int Height() const { return static_cast<int>(FPixels.Header.Height); }
  // Raises the missing-header error when the picture is empty.
  const TPngHeader& Header() const;

  // Makes an empty picture.
  void Clear();
  // A new picture of the given format: black, opaque, no palette alphas; a palette picture gets a
  // grey ramp of 2^BitDepth entries (at most 256).
  void CreateBlank(int ColorType, int BitDepth, int Width, int Height);

  // How SaveToStream lays out the rows: 0 in order, 1 Adam7 interlaced. Loading sets the file's.
  void SetInterlaceMethod(int Method);

  // Pixels[X, Y] as 0x00BBGGRR. Grey gives R=G=B scaled to 0..255, a palette picture its palette
  // colour, 16-bit samples their high byte. Writing converts into the picture's format: grey
  // takes the luma (Rec. 601 weights), a palette picture the nearest palette colour, 16-bit
  // samples the byte repeated. Coordinates outside the picture raise EPngError.
  uint32_t GetPixel(int X, int Y) const;
  void SetPixel(int X, int Y, uint32_t Color);

  // The pixel's opacity 0..255: the alpha channel's high byte, else 0 for the tRNS key colour or
  // the palette entry's alpha, else 255.
  uint8_t GetAlpha(int X, int Y) const;

  // Row Y as R, G, B, A bytes, 4 per pixel into Out: each pixel as GetPixel and GetAlpha give it.
  void GetRgbaRow(int Y, uint8_t* Out) const;
  // The row's alpha bytes, one per pixel, for colour types 4 and 6; nullptr for the others.
  uint8_t* AlphaScanline(int Y);
  const uint8_t* AlphaScanline(int Y) const;
  // The row's colour samples in the layout described at TPngPixels.
  uint8_t* Scanline(int Y);
  const uint8_t* Scanline(int Y) const;
  size_t RowBytes() const { return FPixels.RowBytes; }

  TPngTransparencyMode TransparencyMode() const;
  // The colour that is transparent in ptmBit mode, as 0x00BBGGRR; 0 in the other modes.
  uint32_t TransparentColor() const;
  // Makes grey and RGB pictures transparent where they have Color (converted as SetPixel does).
  void SetTransparentColor(uint32_t Color);
  // Grey -> grey+alpha and RGB -> RGB+alpha (alpha 0 on the tRNS key colour, 255 elsewhere, the
  // key dropped; grey below 8 bits becomes 8-bit); palette -> an alpha for every palette entry.
  // Pictures with an alpha channel stay as they are.
  void CreateAlpha();

  int PaletteCount() const;
  // Sets the number of palette entries (1 .. 2^BitDepth); new entries are black and opaque.
  void SetPaletteCount(int Count);
  uint32_t PaletteColor(int Index) const;
  void SetPaletteColor(int Index, uint32_t Color);
  uint8_t PaletteAlpha(int Index) const;
  void SetPaletteAlpha(int Index, uint8_t Alpha);

  const std::vector<TPngChunk>& KeptChunks() const { return FPixels.Kept; }
  // Adds or replaces a kept chunk (one of KeptChunkNames).
  void SetKeptChunk(const std::string& Name, const std::vector<uint8_t>& Data);
  // The ancillary chunks that reading keeps and saving writes back.
  static bool IsKeptChunk(const char* Name);

  // Pictures whose decoded pixels would need more bytes than this are refused before anything
  // large is allocated. New pictures start with DefaultMaxPixelBytes().
  void SetMaxPixelBytes(size_t Limit) { FMaxPixelBytes = Limit; }
  size_t MaxPixelBytes() const { return FMaxPixelBytes; }
  static size_t DefaultMaxPixelBytes();
  static void SetDefaultMaxPixelBytes(size_t Limit);

  // From another TPngImage: a deep copy. From a TBitmap: an 8-bit RGB picture of its size and
  // pixels (an empty bitmap gives an empty picture). Anything else goes to the base class.
  void Assign(TPersistent* Source) override;

  // Draws the picture into Rect on Canvas, blended by its transparency and stretched to Rect's
  // size (the rules are at the definition, pngdraw.cpp). An empty picture draws nothing.
  void Draw(TCanvas* Canvas, const TRect& Rect) const;

  // Reads a PNG file from the stream's position; leaves the stream just past IEND. On failure the
  // picture is empty and the error says why.
  void LoadFromStream(TStream* Stream);
  void SaveToStream(TStream* Stream) const;

  // The raw picture, for code that converts it in bulk.
  const TPngPixels& Pixels() const { return FPixels; }

private:
  void NeedHeader() const;
  void CheckXY(int X, int Y) const;
  void CheckPaletteIndex(int Index) const;

  TPngPixels FPixels;
  size_t FMaxPixelBytes;
};
