#include "pngdecode.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <new>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pngfilter.h"
#include "pngformat.h"
#include "pngrows.h"
#include "zlib_stream.h"

namespace png {

uint32_t Adler32(uint32_t Adler, const uint8_t* P, size_t N) {
  constexpr uint32_t Base = 65521;
  // The most bytes whose sums cannot overflow 32 bits before they are reduced.
  constexpr size_t Run = 5552;
  uint32_t S1 = Adler & 0xFFFF, S2 = Adler >> 16;
  while (N > 0) {
    size_t Len = std::min(N, Run);
    N -= Len;
#if defined(__SSE2__)
    if (size_t Blocks = Len / 16) {
      // Per lane: the byte sum, the running total of the byte sums before each block (each
      // counts 16 times into S2), and the bytes weighted by their distance from the block end.
      const __m128i Zero = _mm_setzero_si128();
      const __m128i WeightLo = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i WeightHi = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      __m128i Sum = Zero, Before = Zero, Weighted = Zero;
      for (size_t B = 0; B < Blocks; ++B, P += 16) {
        __m128i X = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        Before = _mm_add_epi32(Before, Sum);
        Sum = _mm_add_epi32(Sum, _mm_sad_epu8(X, Zero));
        Weighted = _mm_add_epi32(Weighted, _mm_madd_epi16(_mm_unpacklo_epi8(X, Zero), WeightLo));
        Weighted = _mm_add_epi32(Weighted, _mm_madd_epi16(_mm_unpackhi_epi8(X, Zero), WeightHi));
      }
      auto Total = [](__m128i V) {
        V = _mm_add_epi32(V, _mm_shuffle_epi32(V, 0x4E));
        V = _mm_add_epi32(V, _mm_shuffle_epi32(V, 0xB1));
        return uint64_t(uint32_t(_mm_cvtsi128_si32(V)));
      };
      size_t Bytes = Blocks * 16;
      S2 = uint32_t((S2 + uint64_t(S1) * Bytes + 16 * Total(Before) + Total(Weighted)) % Base);
      S1 = uint32_t((S1 + Total(Sum)) % Base);
      Len -= Bytes;
    }
#endif
    for (; Len > 0; --Len) {
      S1 += *P++;
      S2 += S1;
    }
    S1 %= Base;
    S2 %= Base;
  }
  return S2 << 16 | S1;
}

namespace {

// Rows are inflated a batch at a time: large enough that zlib runs its fast loop and copies its
// window rarely, small enough that the batch is still in cache when it is unfiltered.
constexpr size_t BatchBytes = 120 * 1024;

class TInflater {
public:
  explicit TInflater(TIdatSource& Source) : FSource(Source), FLib(Zlib(ErrCorruptData)) {
    std::memset(&FZ, 0, sizeof(FZ));
    if (FLib.InflateInit(&FZ, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK)
      ErrCorruptData(FZ.msg ? FZ.msg : "zlib could not start");
    // The checksum is still checked, by Step: zlib's own pass over the output cost a fifth of a
    // small picture's decoding, Adler32 below costs a third of that.
    FLib.InflateValidate(&FZ, 0);
  }
  ~TInflater() { FLib.InflateEnd(&FZ); }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Fills Out completely or raises the reason it cannot.
  void Fill(uint8_t* Out, size_t Size) {
    while (Size > 0) {
      // zlib counts in uInt: a giant row (with a raised pixel limit) goes in pieces.
      size_t Part = std::min<size_t>(Size, size_t(1) << 30);
      FZ.next_out = Out;
      FZ.avail_out = static_cast<uInt>(Part);
      while (FZ.avail_out > 0) {
        if (FEnded)
          ErrTooLittleData();
        if (FZ.avail_in == 0 && !Refill()) {
          FSource.RanOut();
          ErrTooLittleData();
        }
        Step();
      }
      Out += Part;
      Size -= Part;
    }
  }

  // After the last row: the stream must end without producing anything more.
  void Finish() {
    uint8_t Extra;
    while (!FEnded) {
      if (FZ.avail_in == 0 && !Refill())
        ErrCorruptData("the compressed stream does not end");
      FZ.next_out = &Extra;
      FZ.avail_out = 1;
      Step();
      if (FZ.avail_out == 0)
        ErrTooMuchData();
    }
  }

private:
  bool Refill() {
    const uint8_t* Data = nullptr;
    uint32_t Length = 0;
    if (!FSource.NextIdat(Data, Length))
      return false;
    // The chunk being left was used up: its last bytes may start the checksum that ends the
    // stream in a later chunk.
    KeepTail(FChunk, static_cast<size_t>(FZ.next_in - FChunk));
    FChunk = Data;
    FChunkLength = Length;
    FZ.next_in = const_cast<Bytef*>(Data);
    FZ.avail_in = Length;
    return true;
  }

  void KeepTail(const uint8_t* Data, size_t Length) {
    size_t N = std::min<size_t>(Length, 4);
    if (N == 0)
      return;
    std::memmove(FTail, FTail + N, 4 - N);
    std::memcpy(FTail + 4 - N, Data + Length - N, N);
  }

  void Step() {
    uint8_t* Before = FZ.next_out;
    int R = FLib.Inflate(&FZ, Z_NO_FLUSH);
    FAdler = Adler32(FAdler, Before, static_cast<size_t>(FZ.next_out - Before));
    if (R == Z_STREAM_END) {
      FEnded = true;
      // zlib has read the stream's last four bytes, the checksum, just before next_in.
      KeepTail(FChunk, static_cast<size_t>(FZ.next_in - FChunk));
      if (ReadU32(FTail) != FAdler)
        ErrCorruptData("incorrect data check");
      return;
    }
    if (R == Z_OK)
      return;
    if (R == Z_BUF_ERROR && FZ.avail_in == 0)
      return;
    if (R == Z_NEED_DICT)
      ErrCorruptData("a preset dictionary is not allowed");
    ErrCorruptData(FZ.msg);
  }

  TIdatSource& FSource;
  const TZlib& FLib;
  z_stream FZ;
  bool FEnded = false;
  uint32_t FAdler = 1;
  const uint8_t* FChunk = nullptr;
  size_t FChunkLength = 0;
  uint8_t FTail[4] = {}; // the last four bytes of the chunks before FChunk
};

// Unfilters one row of a pass (its filter byte first) in place and stores its pixels; a bad filter
// type is refused naming the row, and the pass (1 to 7) when the picture is interlaced.
inline void UnfilterAndStore(TPngPixels& P, uint8_t* Row, const uint8_t* Above, size_t RowLen, int Bpp,
                             uint32_t Y, const TPass& G, uint32_t PassWidth, int Pass) {
  if (!Unfilter(Row[0], Row + 1, Above, RowLen, Bpp)) {
    if (Pass > 0)
      ErrFilterTypeInPass(Row[0], Y, Pass);
    ErrFilterType(Row[0], Y);
  }
  StoreRow(P, Row + 1, G.Y0 + Y * G.DY, G.X0, G.DX, PassWidth);
}

// Inflates and unfilters a batch of rows at a time with zlib, stopping at the first fault: the
// decoder of record for a stream that is broken, whose error messages say where and why.
void DecodeStream(TPngPixels& P, TIdatSource& Source) {
  const TPngHeader& H = P.Header;
  const int Bpp = FilterBpp(H);
  const bool Interlaced = H.InterlaceMethod == 1;
  static constexpr TPass Whole = {0, 0, 1, 1};
  const int PassCount = Interlaced ? 7 : 1;
  const size_t FullRow = static_cast<size_t>(PngRowBytes(H, H.Width));
  // A small picture needs no batch larger than all of its rows; counting stops at the batch size
  // so the sum cannot overflow whatever the header says.
  uint64_t AllRows = 0;
  for (int Pass = 0; Pass < PassCount && AllRows < BatchBytes; ++Pass) {
    const TPass& G = Interlaced ? Adam7[Pass] : Whole;
    uint32_t PassWidth = PassExtent(H.Width, G.X0, G.DX), PassHeight = PassExtent(H.Height, G.Y0, G.DY);
    if (PassWidth && PassHeight)
      AllRows += (PngRowBytes(H, PassWidth) + 1) * std::min<uint64_t>(PassHeight, BatchBytes);
  }
  const size_t Capacity =
      static_cast<size_t>(std::max<uint64_t>(std::min<uint64_t>(BatchBytes, AllRows), FullRow + 1));
  // One allocation for the batch, the carried-over row and the zero row above each pass.
  TPngBuffer Batch, Prev, Zero;
  TPngBuffer* Scratch[] = {&Batch, &Prev, &Zero};
  size_t Sizes[] = {Capacity, FullRow, FullRow};
  TPngBuffer::AllocateTogether(Scratch, Sizes, 3);
  std::memset(Zero.Data(), 0, FullRow);
  // Passes write only some pixels of each byte of a packed row: the rest must start defined.
  if (Interlaced && BitsPerPixel(H) < 8)
    std::memset(P.Color.Data(), 0, P.Color.Size());

  TInflater Inflater(Source);
  for (int Pass = 0; Pass < PassCount; ++Pass) {
    const TPass& G = Interlaced ? Adam7[Pass] : Whole;
    uint32_t PassWidth = PassExtent(H.Width, G.X0, G.DX), PassHeight = PassExtent(H.Height, G.Y0, G.DY);
    if (PassWidth == 0 || PassHeight == 0)
      continue;
    size_t RowLen = static_cast<size_t>(PngRowBytes(H, PassWidth)), Stride = RowLen + 1;
    size_t RowsPerBatch = Capacity / Stride;
    const uint8_t* Above = Zero.Data();
    for (uint32_t Y = 0; Y < PassHeight;) {
      uint32_t N = static_cast<uint32_t>(std::min<size_t>(RowsPerBatch, PassHeight - Y));
      Inflater.Fill(Batch.Data(), N * Stride);
      uint8_t* Row = Batch.Data();
      for (uint32_t K = 0; K < N; ++K, ++Y, Row += Stride) {
        UnfilterAndStore(P, Row, Above, RowLen, Bpp, Y, G, PassWidth, Interlaced ? Pass + 1 : 0);
        Above = Row + 1;
      }
      std::memcpy(Prev.Data(), Above, RowLen);
      Above = Prev.Data();
    }
  }
  Inflater.Finish();
}

// The IDAT run read ahead (each chunk's CRC checked as it is read), so that its data can be
// inflated in one call, and handed out again to DecodeStream when that is needed.
class TIdatRun : public TIdatSource {
public:
  explicit TIdatRun(TIdatSource& Source) : FSource(Source) {
    const uint8_t* Data;
    uint32_t Length;
    try {
      while (Source.NextIdat(Data, Length))
        FChunks.push_back({Data, Length});
    } catch (const EPngError&) {
      // The chunk that cannot be read raises its error again when decoding gets that far.
      FCut = true;
    }
  }

  bool NextIdat(const uint8_t*& Data, uint32_t& Length) override {
    if (FNext < FChunks.size()) {
      Data = FChunks[FNext].Data;
      Length = FChunks[FNext].Length;
      ++FNext;
      return true;
    }
    return FCut && FSource.NextIdat(Data, Length);
  }
  void RanOut() override { FSource.RanOut(); }
  void Rewind() { FNext = 0; }

  // The data in one piece: in place when it is one chunk, else gathered into Copy.
  const uint8_t* Joined(TPngBuffer& Copy, size_t& Size) const {
    Size = 0;
    for (const TPiece& C : FChunks)
      Size += C.Length;
    if (FChunks.size() == 1)
      return FChunks[0].Data;
    Copy.Allocate(Size);
    uint8_t* Out = Copy.Data();
    // Empty chunks add nothing (and with nothing else, there is no room to copy into).
    for (const TPiece& C : FChunks) {
      if (C.Length == 0)
        continue;
      std::memcpy(Out, C.Data, C.Length);
      Out += C.Length;
    }
    return Copy.Data();
  }

private:
  struct TPiece {
    const uint8_t* Data;
    uint32_t Length;
  };
  TIdatSource& FSource;
  std::vector<TPiece> FChunks;
  size_t FNext = 0;
  bool FCut = false;
};

// Bytes of the filtered rows of every pass: what the zlib stream must hold exactly.
uint64_t FilteredBytes(const TPngHeader& H) {
  static constexpr TPass Whole = {0, 0, 1, 1};
  uint64_t Total = 0;
  for (int Pass = 0; Pass < (H.InterlaceMethod == 1 ? 7 : 1); ++Pass) {
    const TPass& G = H.InterlaceMethod == 1 ? Adam7[Pass] : Whole;
    uint32_t PassWidth = PassExtent(H.Width, G.X0, G.DX), PassHeight = PassExtent(H.Height, G.Y0, G.DY);
    if (PassWidth && PassHeight)
      Total += (PngRowBytes(H, PassWidth) + 1) * PassHeight;
  }
  return Total;
}

// The zlib stream Z inflated into exactly Size bytes at Out; false for anything else (a header
// that is not plain deflate, a stream that is corrupt, too short or too long, no checksum after
// it). The checksum is not checked here but returned in Adler, for the pass that reads the rows.
bool InflateWhole(const uint8_t* Z, size_t ZSize, uint8_t* Out, size_t Size, uint32_t& Adler) {
  if (ZSize < 6)
    return false;
  unsigned Header = unsigned(Z[0]) << 8 | Z[1];
  if (Header % 31 != 0 || (Z[0] & 0x0F) != 8 || (Z[0] >> 4) > 7 || (Z[1] & 0x20))
    return false;
  libdeflate_decompressor* D = libdeflate_alloc_decompressor();
  if (!D)
    throw std::bad_alloc();
  size_t Used = 0, Made = 0;
  libdeflate_result R = libdeflate_deflate_decompress_ex(D, Z + 2, ZSize - 2, Out, Size, &Used, &Made);
  libdeflate_free_decompressor(D);
  if (R != LIBDEFLATE_SUCCESS || Made != Size || ZSize - 2 - Used < 4)
    return false;
  Adler = ReadU32(Z + 2 + Used);
  return true;
}

// Unfilters the inflated rows of every pass in place and stores them, checking the stream's
// checksum a batch ahead of the rows; false when it does not match.
bool StoreInflated(TPngPixels& P, uint8_t* Rows, size_t Size, uint32_t Expected) {
  const TPngHeader& H = P.Header;
  const int Bpp = FilterBpp(H);
  const bool Interlaced = H.InterlaceMethod == 1;
  static constexpr TPass Whole = {0, 0, 1, 1};
  const size_t FullRow = static_cast<size_t>(PngRowBytes(H, H.Width));
  TPngBuffer Zero(FullRow);
  std::memset(Zero.Data(), 0, FullRow);
  uint8_t* const End = Rows + Size;
  uint8_t* Checked = Rows;
  uint32_t Adler = 1;
  uint8_t* Row = Rows;
  for (int Pass = 0; Pass < (Interlaced ? 7 : 1); ++Pass) {
    const TPass& G = Interlaced ? Adam7[Pass] : Whole;
    uint32_t PassWidth = PassExtent(H.Width, G.X0, G.DX), PassHeight = PassExtent(H.Height, G.Y0, G.DY);
    if (PassWidth == 0 || PassHeight == 0)
      continue;
    size_t RowLen = static_cast<size_t>(PngRowBytes(H, PassWidth)), Stride = RowLen + 1;
    const uint8_t* Above = Zero.Data();
    for (uint32_t Y = 0; Y < PassHeight; ++Y, Row += Stride) {
      if (Row + Stride > Checked) {
        uint8_t* To = std::min<uint8_t*>(End, std::max(Row + Stride, Checked + BatchBytes));
        Adler = Adler32(Adler, Checked, static_cast<size_t>(To - Checked));
        Checked = To;
      }
      UnfilterAndStore(P, Row, Above, RowLen, Bpp, Y, G, PassWidth, Interlaced ? Pass + 1 : 0);
      Above = Row + 1;
    }
  }
  return Adler == Expected;
}

} // namespace

constexpr size_t DiscardFrom = size_t(1) << 16;
constexpr size_t KeepReusedUpTo = size_t(1) << 20;

void DecodeImageData(TPngPixels& P, TIdatSource& Source) {
  const TPngHeader H = P.Header;
  TIdatRun Run(Source);
  const uint64_t Filtered = FilteredBytes(H);
  // Colour type 4 and 6 rows go to two or three planes; the colour plane's share of a row:
  const uint64_t ColourRow =
      PngRowBytes(H, H.Width) - (HasAlphaChannel(H.ColorType) ? uint64_t(H.Width) * H.BitDepth / 8 : 0);
  // Rows stored in order never catch up with the rows still to be read when those are inflated
  // one colour row past the colour plane's start (the alpha planes come before it): one block
  // holds both, a quarter larger than the pixels where a separate copy would double them.
  // Interlaced rows go all over the picture, so they are inflated into a buffer of their own.
  const bool InPlace = H.InterlaceMethod == 0;
  const uint64_t Room = InPlace ? ColourRow + Filtered - ColourRow * H.Height : 0;
  const bool Whole = Filtered + Room <= uint64_t(SIZE_MAX) / 2;
  TPngBuffer Inflated;
  uint8_t* Rows = nullptr;
  if (Whole && InPlace) {
    AllocatePlanes(P, H, static_cast<size_t>(Room), &Inflated);
    Rows = P.Color.Data() + ColourRow;
  } else {
    AllocatePlanes(P, H);
    if (Whole) {
      Inflated.Allocate(static_cast<size_t>(Filtered));
      Rows = Inflated.Data();
    }
  }
  // Passes write only some pixels of each byte of a packed row: the rest must start defined.
  if (H.InterlaceMethod == 1 && BitsPerPixel(H) < 8)
    std::memset(P.Color.Data(), 0, P.Color.Size());
  if (Rows) {
    TPngBuffer Copy;
    size_t ZSize = 0;
    const uint8_t* Z = Run.Joined(Copy, ZSize);
    uint32_t Adler = 0;
    bool Ok = InflateWhole(Z, ZSize, Rows, static_cast<size_t>(Filtered), Adler);
    Copy.Reset();
    if (Ok && StoreInflated(P, Rows, static_cast<size_t>(Filtered), Adler)) {
      // The room past the planes is needed no more, though it stays in their block as long as
      // the picture lives: for a large picture a quarter of its pixels' size, and 90 KB of the
      // program's peak for the built-in 301x301 one. A block the allocator handed back from an
      // earlier picture keeps it: the next picture would fault the pages in again (a third of
      // the 301x301 picture's decoding, picture after picture). A room of a few pages stays.
      if (InPlace && (!Inflated.Reused() || Inflated.Size() >= KeepReusedUpTo) &&
          Inflated.Size() >= DiscardFrom)
        DiscardPages(Inflated.Data(), Inflated.Size());
      return;
    }
  }
  Inflated.Reset();
  Run.Rewind();
  DecodeStream(P, Run);
}

} // namespace png
