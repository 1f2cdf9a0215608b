#include "pngread.h"

#include <cstring>

#include "pngchunks.h"
#include "pngdecode.h"
#include "pngformat.h"

namespace png {

namespace {

// Ancillary chunks whose meaning depends on where they stand: colour space chunks go before PLTE
// and IDAT, pHYs before IDAT; anything else kept may stand anywhere.
bool ColourSpaceChunk(uint32_t Type) {
  return Type == ChunkType("gAMA") || Type == ChunkType("cHRM") || Type == ChunkType("iCCP") ||
         Type == ChunkType("sRGB");
}
bool SingleChunk(uint32_t Type) {
  return ColourSpaceChunk(Type) || Type == ChunkType("pHYs") || Type == ChunkType("tIME");
}

class TReader : public TIdatSource {
public:
  TReader(const uint8_t* Data, size_t Size, size_t Limit, TPngPixels& Out)
      : FChunks(Data, Size), FLimit(Limit), FOut(Out) {}

  size_t Run() {
    FChunks.ReadSignature();
    TChunk C;
    if (!FChunks.Next(C))
      ErrUnexpectedEnd();
    if (C.Type != IHDR)
      ErrFirstChunkNotHeader(C.Type);
    ReadHeader(C);
    for (;;) {
      if (!FChunks.Next(C)) {
        if (!FSeenIdat)
          ErrMissingImageData();
        ErrMissingEnd();
      }
      switch (C.Type) {
      case IHDR:
        ErrOutOfOrder(IHDR, "only one IHDR is allowed, as the first chunk");
      case PLTE:
        ReadPalette(C);
        break;
      case tRNS:
        ReadTransparency(C);
        break;
      case IDAT:
        ReadImageData(C);
        break;
      case IEND:
        if (!FSeenIdat)
          ErrMissingImageData();
        return FChunks.Offset();
      default:
        ReadOther(C);
        break;
      }
    }
  }

  bool NextIdat(const uint8_t*& Data, uint32_t& Length) override {
    if (FHaveFirst) {
      FHaveFirst = false;
      Data = FFirst.Data;
      Length = FFirst.Length;
      return true;
    }
    uint32_t Type;
    if (!FChunks.PeekType(Type) || Type != IDAT)
      return false;
    TChunk C;
    FChunks.Next(C);
    Data = C.Data;
    Length = C.Length;
    return true;
  }

  // The IDAT run ended early: a truncated file or a later IDAT explains it better.
  void RanOut() override {
    TChunkReader Rest = FChunks;
    TChunk C;
    while (Rest.Next(C))
      if (C.Type == IDAT)
        ErrOutOfOrder(IDAT, "IDAT chunks must be consecutive");
  }

private:
  void ReadHeader(const TChunk& C) {
    if (C.Length != 13)
      ErrHeaderLength(C.Length);
    TPngHeader H;
    H.Width = ReadU32(C.Data);
    H.Height = ReadU32(C.Data + 4);
    H.BitDepth = C.Data[8];
    H.ColorType = C.Data[9];
    H.CompressionMethod = C.Data[10];
    H.FilterMethod = C.Data[11];
    H.InterlaceMethod = C.Data[12];
    ValidateHeader(H);
    CheckPixelLimit(H, FLimit);
    FOut.Header = H;
  }

  void ReadPalette(const TChunk& C) {
    const TPngHeader& H = FOut.Header;
    if (FSeenIdat)
      ErrOutOfOrder(PLTE, "PLTE must come before IDAT");
    if (FSeenPalette)
      ErrOutOfOrder(PLTE, "only one PLTE is allowed");
    if (FSeenTrns)
      ErrOutOfOrder(PLTE, "PLTE must come before tRNS");
    if (H.ColorType == COLOR_GRAYSCALE || H.ColorType == COLOR_GRAYSCALEALPHA)
      ErrPaletteNotAllowed(H.ColorType);
    if (C.Length == 0 || C.Length % 3 != 0 || C.Length > 768)
      ErrPaletteLength(C.Length);
    int Entries = static_cast<int>(C.Length / 3);
    FSeenPalette = true;
    // Colour types 2 and 6 may suggest a palette for small displays; the pixels do not use it.
    if (H.ColorType != COLOR_PALETTE)
      return;
    if (Entries > (1 << H.BitDepth))
      ErrPaletteTooLong(Entries, H.BitDepth);
    FOut.PaletteCount = Entries;
    std::memcpy(FOut.Palette, C.Data, C.Length);
  }

  void ReadTransparency(const TChunk& C) {
    const TPngHeader& H = FOut.Header;
    if (FSeenIdat)
      ErrOutOfOrder(tRNS, "tRNS must come before IDAT");
    if (FSeenTrns)
      ErrOutOfOrder(tRNS, "only one tRNS is allowed");
    FSeenTrns = true;
    switch (H.ColorType) {
    case COLOR_GRAYSCALE:
      if (C.Length != 2)
        ErrTrnsLength(C.Length, H.ColorType);
      FOut.HasKey = true;
      FOut.Key[0] = FOut.Key[1] = FOut.Key[2] = ReadU16(C.Data);
      break;
    case COLOR_RGB:
      if (C.Length != 6)
        ErrTrnsLength(C.Length, H.ColorType);
      FOut.HasKey = true;
      for (int I = 0; I < 3; ++I)
        FOut.Key[I] = ReadU16(C.Data + 2 * I);
      break;
    case COLOR_PALETTE:
      if (!FSeenPalette)
        ErrOutOfOrder(tRNS, "tRNS must come after PLTE");
      if (C.Length == 0)
        ErrTrnsLength(C.Length, H.ColorType);
      if (C.Length > uint32_t(FOut.PaletteCount))
        ErrTrnsTooLong(C.Length, FOut.PaletteCount);
      std::memcpy(FOut.PaletteAlpha, C.Data, C.Length);
      FOut.TrnsCount = static_cast<int>(C.Length);
      break;
    default:
      ErrTrnsNotAllowed(H.ColorType);
    }
  }

  void ReadImageData(const TChunk& First) {
    if (FSeenIdat)
      ErrOutOfOrder(IDAT, "IDAT chunks must be consecutive");
    if (FOut.Header.ColorType == COLOR_PALETTE && !FSeenPalette)
      ErrPaletteRequired();
    FSeenIdat = true;
    // The planes are allocated by the decoding, only now, when every chunk that could refuse the
    // file before the pixels has passed (and only once: a block allocated here too was prefaulted
    // and dropped unused, 356 KB for the built-in picture).
    FFirst = First;
    FHaveFirst = true;
    DecodeImageData(FOut, *this);
    FHaveFirst = false;
    // Compressed bytes after the end of the zlib stream are ignored, as other readers do.
    const uint8_t* Data;
    uint32_t Length;
    while (NextIdat(Data, Length)) {
    }
  }

  void ReadOther(const TChunk& C) {
    if (IsCritical(C.Type))
      ErrUnknownCritical(C.Type);
    std::string Name = ChunkName(C.Type);
    if (!TPngImage::IsKeptChunk(Name.c_str()))
      return;
    // Misplaced or repeated ancillary chunks are dropped rather than refused, as other readers do.
    if (ColourSpaceChunk(C.Type) && (FSeenPalette || FSeenIdat))
      return;
    if (C.Type == ChunkType("pHYs") && FSeenIdat)
      return;
    if (SingleChunk(C.Type))
      for (const TPngChunk& K : FOut.Kept)
        if (K.Name == Name)
          return;
    FOut.Kept.push_back({Name, std::vector<uint8_t>(C.Data, C.Data + C.Length)});
  }

  TChunkReader FChunks;
  size_t FLimit;
  TPngPixels& FOut;
  bool FSeenPalette = false, FSeenTrns = false, FSeenIdat = false;
  TChunk FFirst;
  bool FHaveFirst = false;
};

} // namespace

size_t ReadPng(const uint8_t* Data, size_t Size, size_t PixelLimit, TPngPixels& Out) {
  TReader Reader(Data, Size, PixelLimit, Out);
  return Reader.Run();
}

} // namespace png
