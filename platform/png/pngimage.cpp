#include "pngimage.h"

#include <cstring>

#include "graphics_bitmap.h"
#include "pngformat.h"
#include "pngread.h"

using namespace png;

static size_t GDefaultMaxPixelBytes = size_t(256) << 20;

size_t TPngImage::DefaultMaxPixelBytes() {
  return GDefaultMaxPixelBytes;
}
void TPngImage::SetDefaultMaxPixelBytes(size_t Limit) {
  GDefaultMaxPixelBytes = Limit;
}

TPngImage::TPngImage() : FMaxPixelBytes(GDefaultMaxPixelBytes) {}
TPngImage::~TPngImage() = default;

void TPngImage::NeedHeader() const {
  if (Empty())
    ErrMissingHeader();
}

const TPngHeader& TPngImage::Header() const {
  NeedHeader();
  return FPixels.Header;
}

void TPngImage::Clear() {
  FPixels = TPngPixels();
}

void TPngImage::CreateBlank(int ColorType, int BitDepth, int Width, int Height) {
  if (Width <= 0 || Height <= 0)
    ErrZeroSize(uint32_t(Width < 0 ? 0 : Width), uint32_t(Height < 0 ? 0 : Height));
  if (ColorType < 0 || ColorType > 255)
    ErrColorType(ColorType);
  if (BitDepth < 0 || BitDepth > 255)
    ErrBitDepth(BitDepth, ColorType);
  TPngHeader H;
  H.Width = uint32_t(Width);
  H.Height = uint32_t(Height);
  H.ColorType = uint8_t(ColorType);
  H.BitDepth = uint8_t(BitDepth);
  ValidateHeader(H);
  CheckPixelLimit(H, FMaxPixelBytes);
  TPngPixels N;
  AllocatePlanes(N, H);
  std::memset(N.Color.Data(), 0, N.Color.Size());
  if (!N.Alpha.Empty())
    std::memset(N.Alpha.Data(), 255, N.Alpha.Size());
  if (!N.AlphaLow.Empty())
    std::memset(N.AlphaLow.Data(), 255, N.AlphaLow.Size());
  if (ColorType == COLOR_PALETTE) {
    N.PaletteCount = BitDepth >= 8 ? 256 : 1 << BitDepth;
    for (int I = 0; I < N.PaletteCount; ++I)
      N.Palette[I][0] = N.Palette[I][1] = N.Palette[I][2] = uint8_t(I * 255 / (N.PaletteCount - 1));
  }
  FPixels = std::move(N);
}

void TPngImage::SetInterlaceMethod(int Method) {
  NeedHeader();
  if (Method != 0 && Method != 1)
    ErrInterlaceMethod(Method);
  FPixels.Header.InterlaceMethod = uint8_t(Method);
}

void TPngImage::CheckPaletteIndex(int Index) const {
  NeedHeader();
  if (FPixels.Header.ColorType != COLOR_PALETTE)
    ErrNoPalette();
  if (Index < 0 || Index >= FPixels.PaletteCount)
    ErrPaletteIndex(Index, FPixels.PaletteCount);
}

int TPngImage::PaletteCount() const {
  NeedHeader();
  return FPixels.Header.ColorType == COLOR_PALETTE ? FPixels.PaletteCount : 0;
}

void TPngImage::SetPaletteCount(int Count) {
  NeedHeader();
  if (FPixels.Header.ColorType != COLOR_PALETTE)
    ErrNoPalette();
  if (Count < 1 || Count > (1 << FPixels.Header.BitDepth))
    ErrPaletteTooLong(Count, FPixels.Header.BitDepth);
  // Entries past the count are kept black and opaque, the values out-of-range indices show.
  for (int I = Count; I < 256; ++I) {
    std::memset(FPixels.Palette[I], 0, 3);
    FPixels.PaletteAlpha[I] = 255;
  }
  FPixels.PaletteCount = Count;
  FPixels.TrnsCount = std::min(FPixels.TrnsCount, Count);
}

uint32_t TPngImage::PaletteColor(int Index) const {
  CheckPaletteIndex(Index);
  const uint8_t* E = FPixels.Palette[Index];
  return E[0] | uint32_t(E[1]) << 8 | uint32_t(E[2]) << 16;
}

void TPngImage::SetPaletteColor(int Index, uint32_t Color) {
  CheckPaletteIndex(Index);
  for (int C = 0; C < 3; ++C)
    FPixels.Palette[Index][C] = uint8_t(Color >> (8 * C));
}

uint8_t TPngImage::PaletteAlpha(int Index) const {
  CheckPaletteIndex(Index);
  return FPixels.PaletteAlpha[Index];
}

void TPngImage::SetPaletteAlpha(int Index, uint8_t Alpha) {
  CheckPaletteIndex(Index);
  FPixels.PaletteAlpha[Index] = Alpha;
  FPixels.TrnsCount = std::max(FPixels.TrnsCount, Index + 1);
}

bool TPngImage::IsKeptChunk(const char* Name) {
  static const char* const Kept[] = {"gAMA", "cHRM", "iCCP", "sRGB", "pHYs", "tEXt", "zTXt", "iTXt", "tIME"};
  for (const char* K : Kept)
    if (std::strcmp(K, Name) == 0)
      return true;
  return false;
}

void TPngImage::SetKeptChunk(const std::string& Name, const std::vector<uint8_t>& Data) {
  NeedHeader();
  if (!IsKeptChunk(Name.c_str()))
    ErrNotKeptChunk(Name);
  for (TPngChunk& K : FPixels.Kept)
    if (K.Name == Name) {
      K.Data = Data;
      return;
    }
  FPixels.Kept.push_back({Name, Data});
}

void TPngImage::Assign(TPersistent* Source) {
  if (auto* Png = dynamic_cast<TPngImage*>(Source)) {
    // Copy first, then take it: a failed copy leaves this picture as it was.
    TPngPixels Copy = Png->FPixels;
    FPixels = std::move(Copy);
    return;
  }
  if (auto* Bitmap = dynamic_cast<TBitmap*>(Source)) {
    if (Bitmap->Empty()) {
      Clear();
      return;
    }
    // Built aside under this picture's limit, then taken: a failure leaves this picture as it was.
    TPngImage New;
    New.SetMaxPixelBytes(FMaxPixelBytes);
    New.CreateBlank(COLOR_RGB, 8, Bitmap->Width(), Bitmap->Height());
    for (int Y = 0; Y < Bitmap->Height(); ++Y) {
      const uint8_t* Src = Bitmap->ScanLine(Y);
      uint8_t* Dst = New.Scanline(Y);
      for (size_t I = 0; I < size_t(Bitmap->Width()) * 3; I += 3) {
        Dst[I] = Src[I + 2];
        Dst[I + 1] = Src[I + 1];
        Dst[I + 2] = Src[I];
      }
    }
    FPixels = std::move(New.FPixels);
    return;
  }
  // Other picture classes get their own branch above this line.
  TPersistent::Assign(Source);
}

void TPngImage::LoadFromStream(TStream* Stream) {
  try {
    int64_t Start = Stream->Position();
    int64_t Left = Stream->Size() - Start;
    if (Left < 0)
      Left = 0;
    if (uint64_t(Left) > uint64_t(SIZE_MAX) / 2)
      throw EPngError(TPngError::DataTooLarge,
                      Format("PNG data too large: %lld bytes", static_cast<long long>(Left)));
    const uint8_t* Data = nullptr;
    TPngBuffer Copy;
    // Memory streams are read in place; others are read once, whole.
    if (auto* M = dynamic_cast<TCustomMemoryStream*>(Stream)) {
      Data = M->Memory() + Start;
    } else if (auto* MS = dynamic_cast<TMemoryStream*>(Stream)) {
      Data = MS->Memory() + Start;
    } else {
      Copy.Allocate(size_t(Left));
      // Streams may hand out less than asked; whatever is missing at the end is missing data.
      int64_t Got = 0;
      while (Got < Left) {
        int64_t N = Stream->Read(Copy.Data() + Got, Left - Got);
        if (N <= 0)
          break;
        Got += N;
      }
      Left = Got;
      Data = Copy.Data();
    }
    static const uint8_t NoData = 0;
    if (!Data)
      Data = &NoData;
    TPngPixels N;
    size_t Used = ReadPng(Data, size_t(Left), FMaxPixelBytes, N);
    FPixels = std::move(N);
    Stream->SetPosition(Start + int64_t(Used));
  } catch (...) {
    Clear();
    throw;
  }
}
