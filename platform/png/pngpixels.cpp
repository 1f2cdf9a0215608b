// Pixel access and the operations that change a picture's transparency.
#include <algorithm>
#include <cstring>

#include "pngformat.h"
#include "pngimage.h"
#include "pngrows.h"

using namespace png;

namespace {

inline uint32_t Rgb(unsigned R, unsigned G, unsigned B) {
  return R | G << 8 | B << 16;
}

// Sample X of a row of single-sample pixels, at the picture's own depth.
inline unsigned RawSample(const uint8_t* Row, int X, int BitDepth) {
  switch (BitDepth) {
  case 8:
    return Row[X];
  case 16:
    return unsigned(Row[2 * X]) << 8 | Row[2 * X + 1];
  default: {
    size_t Bit = size_t(X) * BitDepth;
    return (Row[Bit >> 3] >> (8 - BitDepth - (Bit & 7))) & ((1u << BitDepth) - 1);
  }
  }
}

inline void SetRawSample(uint8_t* Row, int X, int BitDepth, unsigned V) {
  switch (BitDepth) {
  case 8:
    Row[X] = uint8_t(V);
    break;
  case 16:
    Row[2 * X] = uint8_t(V >> 8);
    Row[2 * X + 1] = uint8_t(V);
    break;
  default: {
    size_t Bit = size_t(X) * BitDepth;
    unsigned Shift = 8 - BitDepth - (Bit & 7), Mask = (1u << BitDepth) - 1;
    Row[Bit >> 3] = uint8_t((Row[Bit >> 3] & ~(Mask << Shift)) | (V << Shift));
  }
  }
}

// A grey sample of any depth as 0..255: low depths stretched, 16 bits cut to the high byte.
inline unsigned GreyTo8(unsigned V, int BitDepth) {
  switch (BitDepth) {
  case 1:
    return V * 255;
  case 2:
    return V * 85;
  case 4:
    return V * 17;
  case 16:
    return V >> 8;
  default:
    return V;
  }
}

// 0..255 to a sample of the given depth, rounding to the nearest level.
inline unsigned GreyFrom8(unsigned V, int BitDepth) {
  if (BitDepth == 16)
    return V * 257;
  if (BitDepth == 8)
    return V;
  unsigned Max = (1u << BitDepth) - 1;
  return (V * Max + 127) / 255;
}

inline unsigned Luma(uint32_t Color) {
  unsigned R = Color & 0xFF, G = (Color >> 8) & 0xFF, B = (Color >> 16) & 0xFF;
  return (R * 299 + G * 587 + B * 114 + 500) / 1000;
}

} // namespace

void TPngImage::CheckXY(int X, int Y) const {
  NeedHeader();
  if (X < 0 || Y < 0 || uint32_t(X) >= FPixels.Header.Width || uint32_t(Y) >= FPixels.Header.Height)
    ErrPixelOutOfRange(X, Y, FPixels.Header.Width, FPixels.Header.Height);
}

uint32_t TPngImage::GetPixel(int X, int Y) const {
  CheckXY(X, Y);
  const TPngHeader& H = FPixels.Header;
  const uint8_t* Row = FPixels.Color.Data() + size_t(Y) * FPixels.RowBytes;
  switch (H.ColorType) {
  case COLOR_RGB:
  case COLOR_RGBALPHA: {
    size_t Step = H.BitDepth / 8, At = size_t(X) * 3 * Step;
    return Rgb(Row[At], Row[At + Step], Row[At + 2 * Step]);
  }
  case COLOR_PALETTE: {
    const uint8_t* E = FPixels.Palette[RawSample(Row, X, H.BitDepth)];
    return Rgb(E[0], E[1], E[2]);
  }
  default:
    return GreyTo8(RawSample(Row, X, H.BitDepth), H.BitDepth) * 0x010101u;
  }
}

void TPngImage::SetPixel(int X, int Y, uint32_t Color) {
  CheckXY(X, Y);
  const TPngHeader& H = FPixels.Header;
  uint8_t* Row = FPixels.Color.Data() + size_t(Y) * FPixels.RowBytes;
  switch (H.ColorType) {
  case COLOR_RGB:
  case COLOR_RGBALPHA:
    for (int C = 0; C < 3; ++C)
      SetRawSample(Row, X * 3 + C, H.BitDepth, GreyFrom8((Color >> (8 * C)) & 0xFF, H.BitDepth));
    break;
  case COLOR_PALETTE: {
    // The nearest palette entry by squared RGB distance; the first one wins a tie.
    int Best = 0;
    long BestDist = -1;
    for (int I = 0; I < FPixels.PaletteCount; ++I) {
      const uint8_t* E = FPixels.Palette[I];
      long Dr = long(Color & 0xFF) - E[0], Dg = long((Color >> 8) & 0xFF) - E[1],
           Db = long((Color >> 16) & 0xFF) - E[2];
      long Dist = Dr * Dr + Dg * Dg + Db * Db;
      if (BestDist < 0 || Dist < BestDist) {
        Best = I;
        BestDist = Dist;
      }
    }
    SetRawSample(Row, X, H.BitDepth, unsigned(Best));
    break;
  }
  default:
    SetRawSample(Row, X, H.BitDepth, GreyFrom8(Luma(Color), H.BitDepth));
    break;
  }
}

uint8_t TPngImage::GetAlpha(int X, int Y) const {
  CheckXY(X, Y);
  const TPngPixels& P = FPixels;
  const TPngHeader& H = P.Header;
  if (HasAlphaChannel(H.ColorType))
    return P.Alpha.Data()[size_t(Y) * H.Width + X];
  const uint8_t* Row = P.Color.Data() + size_t(Y) * P.RowBytes;
  if (H.ColorType == COLOR_PALETTE)
    return P.PaletteAlpha[RawSample(Row, X, H.BitDepth)];
  if (!P.HasKey)
    return 255;
  int N = H.ColorType == COLOR_RGB ? 3 : 1;
  for (int C = 0; C < N; ++C)
    if (RawSample(Row, X * N + C, H.BitDepth) != P.Key[C])
      return 255;
  return 0;
}

void TPngImage::GetRgbaRow(int Y, uint8_t* Out) const {
  Scanline(Y);
  RgbaRow(FPixels, uint32_t(Y), Out);
}

uint8_t* TPngImage::AlphaScanline(int Y) {
  return const_cast<uint8_t*>(static_cast<const TPngImage*>(this)->AlphaScanline(Y));
}

const uint8_t* TPngImage::AlphaScanline(int Y) const {
  NeedHeader();
  if (Y < 0 || uint32_t(Y) >= FPixels.Header.Height)
    ErrRowOutOfRange(Y, FPixels.Header.Height);
  if (!HasAlphaChannel(FPixels.Header.ColorType))
    return nullptr;
  return FPixels.Alpha.Data() + size_t(Y) * FPixels.Header.Width;
}

uint8_t* TPngImage::Scanline(int Y) {
  return const_cast<uint8_t*>(static_cast<const TPngImage*>(this)->Scanline(Y));
}

const uint8_t* TPngImage::Scanline(int Y) const {
  NeedHeader();
  if (Y < 0 || uint32_t(Y) >= FPixels.Header.Height)
    ErrRowOutOfRange(Y, FPixels.Header.Height);
  return FPixels.Color.Data() + size_t(Y) * FPixels.RowBytes;
}

TPngTransparencyMode TPngImage::TransparencyMode() const {
  NeedHeader();
  const TPngPixels& P = FPixels;
  switch (P.Header.ColorType) {
  case COLOR_GRAYSCALEALPHA:
  case COLOR_RGBALPHA:
    return ptmPartial;
  case COLOR_PALETTE: {
    bool AnyClear = false;
    for (int I = 0; I < P.PaletteCount; ++I) {
      if (P.PaletteAlpha[I] != 0 && P.PaletteAlpha[I] != 255)
        return ptmPartial;
      AnyClear |= P.PaletteAlpha[I] == 0;
    }
    if (!AnyClear)
      return ptmNone;
    // Bit transparency only when one colour tells the transparent pixels apart from the rest.
    uint32_t Key = TransparentColor();
    for (int I = 0; I < P.PaletteCount; ++I) {
      uint32_t C = Rgb(P.Palette[I][0], P.Palette[I][1], P.Palette[I][2]);
      if ((P.PaletteAlpha[I] == 0) != (C == Key))
        return ptmPartial;
    }
    return ptmBit;
  }
  default:
    return P.HasKey ? ptmBit : ptmNone;
  }
}

uint32_t TPngImage::TransparentColor() const {
  NeedHeader();
  const TPngPixels& P = FPixels;
  const TPngHeader& H = P.Header;
  switch (H.ColorType) {
  case COLOR_PALETTE:
    for (int I = 0; I < P.PaletteCount; ++I)
      if (P.PaletteAlpha[I] == 0)
        return Rgb(P.Palette[I][0], P.Palette[I][1], P.Palette[I][2]);
    return 0;
  case COLOR_GRAYSCALE: {
    if (!P.HasKey)
      return 0;
    // A key beyond the depth's range matches no pixel; show it clipped to white.
    unsigned Max = H.BitDepth == 16 ? 0xFFFF : (1u << H.BitDepth) - 1;
    return GreyTo8(std::min<unsigned>(P.Key[0], Max), H.BitDepth) * 0x010101u;
  }
  case COLOR_RGB:
    if (!P.HasKey)
      return 0;
    if (H.BitDepth == 16)
      return Rgb(P.Key[0] >> 8, P.Key[1] >> 8, P.Key[2] >> 8);
    return Rgb(std::min<unsigned>(P.Key[0], 255), std::min<unsigned>(P.Key[1], 255),
               std::min<unsigned>(P.Key[2], 255));
  default:
    return 0;
  }
}

void TPngImage::SetTransparentColor(uint32_t Color) {
  NeedHeader();
  TPngPixels& P = FPixels;
  int Depth = P.Header.BitDepth;
  if (P.Header.ColorType == COLOR_GRAYSCALE) {
    P.Key[0] = P.Key[1] = P.Key[2] = static_cast<uint16_t>(GreyFrom8(Luma(Color), Depth));
  } else if (P.Header.ColorType == COLOR_RGB) {
    for (int C = 0; C < 3; ++C)
      P.Key[C] = static_cast<uint16_t>(GreyFrom8((Color >> (8 * C)) & 0xFF, Depth));
  } else {
    ErrNoTransparentColor(P.Header.ColorType);
  }
  P.HasKey = true;
}

void TPngImage::CreateAlpha() {
  NeedHeader();
  TPngPixels& P = FPixels;
  const TPngHeader H = P.Header;
  if (H.ColorType == COLOR_PALETTE) {
    P.TrnsCount = P.PaletteCount;
    return;
  }
  if (H.ColorType != COLOR_GRAYSCALE && H.ColorType != COLOR_RGB)
    return;
  TPngHeader NewH = H;
  NewH.ColorType = H.ColorType == COLOR_RGB ? COLOR_RGBALPHA : COLOR_GRAYSCALEALPHA;
  NewH.BitDepth = std::max<uint8_t>(H.BitDepth, 8);
  CheckPixelLimit(NewH, FMaxPixelBytes);
  TPngPixels N;
  AllocatePlanes(N, NewH);
  N.Kept = P.Kept;
  const int Samples = H.ColorType == COLOR_RGB ? 3 : 1;
  for (uint32_t Y = 0; Y < H.Height; ++Y) {
    const uint8_t* Src = P.Color.Data() + size_t(Y) * P.RowBytes;
    uint8_t* Dst = N.Color.Data() + size_t(Y) * N.RowBytes;
    uint8_t* A = N.Alpha.Data() + size_t(Y) * H.Width;
    uint8_t* Low = NewH.BitDepth == 16 ? N.AlphaLow.Data() + size_t(Y) * H.Width : nullptr;
    if (H.BitDepth >= 8) {
      std::memcpy(Dst, Src, P.RowBytes);
    }
    for (uint32_t X = 0; X < H.Width; ++X) {
      bool Clear = P.HasKey;
      for (int C = 0; C < Samples; ++C) {
        unsigned V = RawSample(Src, int(X) * Samples + C, H.BitDepth);
        Clear = Clear && V == P.Key[C];
        if (H.BitDepth < 8)
          Dst[X] = uint8_t(GreyTo8(V, H.BitDepth));
      }
      A[X] = Clear ? 0 : 255;
      if (Low)
        Low[X] = A[X];
    }
  }
  P = std::move(N);
}
