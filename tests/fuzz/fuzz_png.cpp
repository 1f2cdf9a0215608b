// Any bytes into the PNG reader. A file it accepts must survive a round trip through the writer:
// saved, read back, and equal in header, every pixel's colour and alpha, and the kept chunks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pngimage.h"

namespace {

[[noreturn]] void Mismatch(const char* What, int X = -1, int Y = -1) {
  std::fprintf(stderr, "fuzz_png: the saved picture reads back different: %s at (%d, %d)\n", What, X, Y);
  std::abort();
}

void CompareHeaders(const TPngHeader& A, const TPngHeader& B) {
  if (A.Width != B.Width || A.Height != B.Height) Mismatch("size");
  if (A.BitDepth != B.BitDepth) Mismatch("bit depth");
  if (A.ColorType != B.ColorType) Mismatch("colour type");
  if (A.CompressionMethod != B.CompressionMethod) Mismatch("compression method");
  if (A.FilterMethod != B.FilterMethod) Mismatch("filter method");
  if (A.InterlaceMethod != B.InterlaceMethod) Mismatch("interlace method");
}

void ComparePictures(const TPngImage& A, const TPngImage& B) {
  CompareHeaders(A.Header(), B.Header());
  if (A.TransparencyMode() != B.TransparencyMode()) Mismatch("transparency mode");
  if (A.TransparentColor() != B.TransparentColor()) Mismatch("transparent colour");
  if (A.PaletteCount() != B.PaletteCount()) Mismatch("palette count");
  for (int Y = 0; Y < A.Height(); ++Y) {
    const uint8_t* AlphaA = A.AlphaScanline(Y);
    const uint8_t* AlphaB = B.AlphaScanline(Y);
    if ((AlphaA == nullptr) != (AlphaB == nullptr)) Mismatch("alpha plane", 0, Y);
    for (int X = 0; X < A.Width(); ++X) {
      if (A.GetPixel(X, Y) != B.GetPixel(X, Y)) Mismatch("colour", X, Y);
      if (A.GetAlpha(X, Y) != B.GetAlpha(X, Y)) Mismatch("opacity", X, Y);
      if (AlphaA && AlphaA[X] != AlphaB[X]) Mismatch("alpha scanline", X, Y);
    }
  }
  const auto& KeptA = A.KeptChunks();
  const auto& KeptB = B.KeptChunks();
  if (KeptA.size() != KeptB.size()) Mismatch("number of kept chunks");
  for (size_t I = 0; I < KeptA.size(); ++I)
    if (KeptA[I].Name != KeptB[I].Name || KeptA[I].Data != KeptB[I].Data) Mismatch("kept chunk");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Small enough that a header claiming a huge picture is refused before it can exhaust memory.
  TPngImage::SetDefaultMaxPixelBytes(size_t(16) << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TPngImage Png;
  TCustomMemoryStream In(Data, static_cast<int64_t>(Size));
  try {
    Png.LoadFromStream(&In);
  } catch (const EPngError&) {
    if (!Png.Empty()) Mismatch("a failed read left a picture behind");
    return 0;
  }
  TMemoryStream Saved;
  Png.SaveToStream(&Saved);
  Saved.SetPosition(0);
  TPngImage Again;
  Again.LoadFromStream(&Saved);
  ComparePictures(Png, Again);
  return 0;
}
