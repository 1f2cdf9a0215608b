// Any bytes into the PNG reader. A file it accepts must survive a round trip through the writer:
// saved, read back, and equal in header, every pixel's colour and alpha, and the kept chunks.
// A failed read must raise EPngError and leave the picture empty.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "pngimage.h"

namespace {

[[noreturn]] void Mismatch(const char* What, int X = -1, int Y = -1) {
  std::fprintf(stderr, "fuzz_png: the saved picture reads back different: %s at (%d, %d)\n", What, X, Y);
  std::abort();
}

void CompareHeaders(const TPngHeader& A, const TPngHeader& B) {
  if (A.Width != B.Width || A.Height != B.Height)
    Mismatch("size");
  if (A.BitDepth != B.BitDepth)
    Mismatch("bit depth");
  if (A.ColorType != B.ColorType)
    Mismatch("colour type");
  if (A.CompressionMethod != B.CompressionMethod)
    Mismatch("compression method");
  if (A.FilterMethod != B.FilterMethod)
    Mismatch("filter method");
  if (A.InterlaceMethod != B.InterlaceMethod)
    Mismatch("interlace method");
}

void ComparePictures(const TPngImage& A, const TPngImage& B) {
  CompareHeaders(A.Header(), B.Header());
  if (A.TransparencyMode() != B.TransparencyMode())
    Mismatch("transparency mode");
  if (A.TransparentColor() != B.TransparentColor())
    Mismatch("transparent colour");
  if (A.PaletteCount() != B.PaletteCount())
    Mismatch("palette count");
  for (int Y = 0; Y < A.Height(); ++Y) {
    const uint8_t* AlphaA = A.AlphaScanline(Y);
    const uint8_t* AlphaB = B.AlphaScanline(Y);
    if ((AlphaA == nullptr) != (AlphaB == nullptr))
      Mismatch("alpha plane", 0, Y);
    for (int X = 0; X < A.Width(); ++X) {
      if (A.GetPixel(X, Y) != B.GetPixel(X, Y))
        Mismatch("colour", X, Y);
      if (A.GetAlpha(X, Y) != B.GetAlpha(X, Y))
        Mismatch("opacity", X, Y);
      if (AlphaA && AlphaA[X] != AlphaB[X])
        Mismatch("alpha scanline", X, Y);
    }
  }
  const auto& KeptA = A.KeptChunks();
  const auto& KeptB = B.KeptChunks();
  if (KeptA.size() != KeptB.size())
    Mismatch("number of kept chunks");
  for (size_t I = 0; I < KeptA.size(); ++I)
    if (KeptA[I].Name != KeptB[I].Name || KeptA[I].Data != KeptB[I].Data)
      Mismatch("kept chunk");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Small enough that a header claiming a huge picture is refused before it can exhaust memory.
  TPngImage::SetDefaultMaxPixelBytes(size_t(16) << 20);
  return 0;
}

namespace {

void ReadAndRoundTrip(const uint8_t* Data, size_t Size) {
  TPngImage Png;
  TCustomMemoryStream In(Data, static_cast<int64_t>(Size));
  try {
    Png.LoadFromStream(&In);
  } catch (const EPngError&) {
    if (!Png.Empty())
      Mismatch("a failed read left a picture behind");
    return;
  }
  TMemoryStream Saved;
  Png.SaveToStream(&Saved);
  Saved.SetPosition(0);
  TPngImage Again;
  Again.LoadFromStream(&Saved);
  ComparePictures(Png, Again);
}

// The same bytes with every whole chunk's CRC made right; false when none needed it.
bool FixCrcs(std::vector<uint8_t>& Bytes) {
  bool Changed = false;
  for (size_t At = 8; At + 12 <= Bytes.size();) {
    uint32_t Length = uint32_t(Bytes[At]) << 24 | uint32_t(Bytes[At + 1]) << 16 |
                      uint32_t(Bytes[At + 2]) << 8 | Bytes[At + 3];
    if (Length > Bytes.size() - At - 12)
      break;
    auto Crc = static_cast<uint32_t>(crc32(0, Bytes.data() + At + 4, static_cast<uInt>(Length) + 4));
    uint8_t* Stored = Bytes.data() + At + 8 + Length;
    for (int K = 0; K < 4; ++K) {
      auto Byte = static_cast<uint8_t>(Crc >> (24 - 8 * K));
      Changed = Changed || Stored[K] != Byte;
      Stored[K] = Byte;
    }
    At += size_t(Length) + 12;
  }
  return Changed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  ReadAndRoundTrip(Data, Size);
  // Nearly every change inside a chunk breaks its CRC, and the reader stops there: read the
  // input once more with the CRCs made right, so the fuzzer also reaches the decoding behind them.
  std::vector<uint8_t> Fixed(Data, Data + Size);
  if (FixCrcs(Fixed))
    ReadAndRoundTrip(Fixed.data(), Fixed.size());
  return 0;
}
