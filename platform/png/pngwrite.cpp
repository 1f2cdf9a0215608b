#include "pngwrite.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <libdeflate.h>

#include "pngfilter.h"
#include "pngformat.h"
#include "pngrows.h"
#include "zlib_stream.h"

namespace png {

namespace {

// IDAT chunks of this size keep the chunk overhead negligible without holding much in memory.
constexpr size_t IdatBytes = 64 * 1024;

void WriteChunk(TStream* S, uint32_t Type, const uint8_t* Data, size_t Length) {
  uint8_t Head[8];
  WriteU32(Head, static_cast<uint32_t>(Length));
  WriteU32(Head + 4, Type);
  uint32_t Crc = libdeflate_crc32(0, Head + 4, 4);
  if (Length)
    Crc = libdeflate_crc32(Crc, Data, Length);
  uint8_t Tail[4];
  WriteU32(Tail, Crc);
  S->WriteBuffer(Head, 8);
  if (Length)
    S->WriteBuffer(Data, static_cast<int64_t>(Length));
  S->WriteBuffer(Tail, 4);
}

class TDeflater {
public:
  explicit TDeflater(TStream* S) : FStream(S), FLib(Zlib(ErrWriteFailed)), FOut(IdatBytes) {
    std::memset(&FZ, 0, sizeof(FZ));
    if (FLib.DeflateInit(&FZ, Z_DEFAULT_COMPRESSION, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) !=
        Z_OK)
      ErrWriteFailed(FZ.msg);
    FZ.next_out = FOut.data();
    FZ.avail_out = static_cast<uInt>(FOut.size());
  }
  ~TDeflater() { FLib.DeflateEnd(&FZ); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  void Write(const uint8_t* Data, size_t Length) {
    // zlib counts in uInt: a giant row (with a raised pixel limit) goes in pieces.
    while (Length > 0) {
      size_t Part = std::min<size_t>(Length, size_t(1) << 30);
      Run(Data, Part, Z_NO_FLUSH);
      Data += Part;
      Length -= Part;
    }
  }
  void Finish() { Run(nullptr, 0, Z_FINISH); }

private:
  void Run(const uint8_t* Data, size_t Length, int Flush) {
    FZ.next_in = const_cast<Bytef*>(Data);
    FZ.avail_in = static_cast<uInt>(Length);
    for (;;) {
      int R = FLib.Deflate(&FZ, Flush);
      if (R != Z_OK && R != Z_STREAM_END && R != Z_BUF_ERROR)
        ErrWriteFailed(FZ.msg);
      if (FZ.avail_out == 0 || (R == Z_STREAM_END && FZ.avail_out < FOut.size())) {
        WriteChunk(FStream, IDAT, FOut.data(), FOut.size() - FZ.avail_out);
        FZ.next_out = FOut.data();
        FZ.avail_out = static_cast<uInt>(FOut.size());
      }
      if (R == Z_STREAM_END)
        return;
      if (Flush != Z_FINISH && FZ.avail_in == 0 && FZ.avail_out > 0)
        return;
    }
  }

  TStream* FStream;
  const TZlib& FLib;
  std::vector<uint8_t> FOut;
  z_stream FZ;
};

} // namespace

void WritePng(const TPngPixels& P, TStream* Stream) {
  const TPngHeader& H = P.Header;
  Stream->WriteBuffer(Signature, sizeof(Signature));
  uint8_t Ihdr[13];
  WriteU32(Ihdr, H.Width);
  WriteU32(Ihdr + 4, H.Height);
  Ihdr[8] = H.BitDepth;
  Ihdr[9] = H.ColorType;
  Ihdr[10] = 0;
  Ihdr[11] = 0;
  Ihdr[12] = H.InterlaceMethod;
  WriteChunk(Stream, IHDR, Ihdr, sizeof(Ihdr));
  // Every kept chunk may stand right after IHDR, whatever it is.
  for (const TPngChunk& K : P.Kept) {
    uint32_t Type = ReadU32(reinterpret_cast<const uint8_t*>(K.Name.data()));
    WriteChunk(Stream, Type, K.Data.data(), K.Data.size());
  }
  if (H.ColorType == COLOR_PALETTE) {
    WriteChunk(Stream, PLTE, &P.Palette[0][0], size_t(P.PaletteCount) * 3);
    int Last = 0;
    for (int I = 0; I < P.PaletteCount; ++I)
      if (P.PaletteAlpha[I] != 255)
        Last = I + 1;
    // A table of alphas set explicitly is written whole, so CreateAlpha's table survives a save.
    if (P.TrnsCount > Last)
      Last = std::min(P.TrnsCount, P.PaletteCount);
    if (Last > 0)
      WriteChunk(Stream, tRNS, P.PaletteAlpha, size_t(Last));
  } else if (P.HasKey) {
    uint8_t Key[6];
    int N = H.ColorType == COLOR_GRAYSCALE ? 1 : 3;
    for (int I = 0; I < N; ++I) {
      Key[2 * I] = uint8_t(P.Key[I] >> 8);
      Key[2 * I + 1] = uint8_t(P.Key[I]);
    }
    WriteChunk(Stream, tRNS, Key, size_t(N) * 2);
  }

  const int Bpp = FilterBpp(H);
  const size_t FullRow = static_cast<size_t>(PngRowBytes(H, H.Width));
  std::vector<uint8_t> Raw(FullRow), Above(FullRow), Filtered(FullRow + 1), Scratch(FullRow);
  // Filters rarely pay off on palette indices or packed pixels, so those rows stay unfiltered.
  const bool Adaptive = H.ColorType != COLOR_PALETTE && H.BitDepth >= 8;
  TDeflater Deflater(Stream);
  static constexpr TPass Whole = {0, 0, 1, 1};
  const bool Interlaced = H.InterlaceMethod == 1;
  for (int Pass = 0; Pass < (Interlaced ? 7 : 1); ++Pass) {
    const TPass& G = Interlaced ? Adam7[Pass] : Whole;
    uint32_t PassWidth = PassExtent(H.Width, G.X0, G.DX), PassHeight = PassExtent(H.Height, G.Y0, G.DY);
    if (PassWidth == 0 || PassHeight == 0)
      continue;
    size_t RowLen = static_cast<size_t>(PngRowBytes(H, PassWidth));
    std::fill(Above.begin(), Above.end(), uint8_t(0));
    for (uint32_t Y = 0; Y < PassHeight; ++Y) {
      LoadRow(P, Raw.data(), G.Y0 + Y * G.DY, G.X0, G.DX, PassWidth);
      if (Adaptive) {
        Filtered[0] = static_cast<uint8_t>(
            FilterAdaptive(Raw.data(), Above.data(), Filtered.data() + 1, Scratch.data(), RowLen, Bpp));
      } else {
        Filtered[0] = FilterNone;
        std::memcpy(Filtered.data() + 1, Raw.data(), RowLen);
      }
      Deflater.Write(Filtered.data(), RowLen + 1);
      std::swap(Raw, Above);
    }
  }
  Deflater.Finish();
  WriteChunk(Stream, IEND, nullptr, 0);
}

} // namespace png

// Here rather than with the rest of TPngImage: a program that only reads pictures then links no
// compressor.
void TPngImage::SaveToStream(TStream* Stream) const {
  NeedHeader();
  png::WritePng(FPixels, Stream);
}
