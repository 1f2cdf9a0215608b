#include "pngdecode.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "pngfilter.h"
#include "pngformat.h"
#include "pngrows.h"

namespace png {

namespace {

// Rows are inflated a batch at a time: large enough that zlib runs its fast loop and copies its
// window rarely, small enough that the batch is still in cache when it is unfiltered.
constexpr size_t BatchBytes = 120 * 1024;

class TInflater {
public:
  explicit TInflater(TIdatSource& Source) : FSource(Source) {
    std::memset(&FZ, 0, sizeof(FZ));
    if (inflateInit(&FZ) != Z_OK)
      ErrCorruptData(FZ.msg ? FZ.msg : "zlib could not start");
  }
  ~TInflater() { inflateEnd(&FZ); }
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
    FZ.next_in = const_cast<Bytef*>(Data);
    FZ.avail_in = Length;
    return true;
  }

  void Step() {
    int R = inflate(&FZ, Z_NO_FLUSH);
    if (R == Z_STREAM_END) {
      FEnded = true;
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
  z_stream FZ;
  bool FEnded = false;
};

} // namespace

void DecodeImageData(TPngPixels& P, TIdatSource& Source) {
  const TPngHeader& H = P.Header;
  const int Bpp = FilterBpp(H);
  const size_t FullRow = static_cast<size_t>(PngRowBytes(H, H.Width));
  const size_t Capacity = std::max(BatchBytes, FullRow + 1);
  TPngBuffer Batch(Capacity), Prev(FullRow);
  TPngBuffer Zero(FullRow);
  std::memset(Zero.Data(), 0, FullRow);
  const bool Interlaced = H.InterlaceMethod == 1;
  // Passes write only some pixels of each byte of a packed row: the rest must start defined.
  if (Interlaced && BitsPerPixel(H) < 8)
    std::memset(P.Color.Data(), 0, P.Color.Size());

  TInflater Inflater(Source);
  static constexpr TPass Whole = {0, 0, 1, 1};
  const int PassCount = Interlaced ? 7 : 1;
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
        if (!Unfilter(Row[0], Row + 1, Above, RowLen, Bpp)) {
          if (Interlaced)
            ErrFilterTypeInPass(Row[0], Y, Pass + 1);
          ErrFilterType(Row[0], Y);
        }
        StoreRow(P, Row + 1, G.Y0 + Y * G.DY, G.X0, G.DX, PassWidth);
        Above = Row + 1;
      }
      std::memcpy(Prev.Data(), Above, RowLen);
      Above = Prev.Data();
    }
  }
  Inflater.Finish();
}

} // namespace png
