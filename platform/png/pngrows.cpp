#include "pngrows.h"

#include <cstring>

#include "pngformat.h"

namespace png {

namespace {

// The hot case: 8-bit RGBA split into RGB and alpha, four pixels per step in 32-bit words.
void SplitRgba8(const uint8_t* Src, uint8_t* Rgb, uint8_t* A, uint32_t Count) {
  uint32_t I = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; I + 4 <= Count; I += 4, Src += 16, Rgb += 12, A += 4) {
    uint32_t P[4];
    std::memcpy(P, Src, 16);
    uint32_t Out[3] = {(P[0] & 0xFFFFFFu) | (P[1] << 24), ((P[1] >> 8) & 0xFFFFu) | (P[2] << 16),
                       ((P[2] >> 16) & 0xFFu) | (P[3] << 8)};
    uint32_t Alpha = (P[0] >> 24) | ((P[1] >> 24) << 8) | ((P[2] >> 24) << 16) | (P[3] & 0xFF000000u);
    std::memcpy(Rgb, Out, 12);
    std::memcpy(A, &Alpha, 4);
  }
#endif
  for (; I < Count; ++I, Src += 4, Rgb += 3) {
    Rgb[0] = Src[0];
    Rgb[1] = Src[1];
    Rgb[2] = Src[2];
    *A++ = Src[3];
  }
}

void JoinRgba8(uint8_t* Dst, const uint8_t* Rgb, const uint8_t* A, uint32_t Count) {
  for (uint32_t I = 0; I < Count; ++I, Dst += 4, Rgb += 3) {
    Dst[0] = Rgb[0];
    Dst[1] = Rgb[1];
    Dst[2] = Rgb[2];
    Dst[3] = A[I];
  }
}

} // namespace

void StoreRow(TPngPixels& P, const uint8_t* Src, uint32_t Y, uint32_t X0, uint32_t DX, uint32_t Count) {
  const TPngHeader& H = P.Header;
  uint8_t* Dst = P.Color.Data() + size_t(Y) * P.RowBytes;
  if (!HasAlphaChannel(H.ColorType)) {
    int Bits = BitsPerPixel(H);
    if (DX == 1) {
      std::memcpy(Dst + size_t(X0) * Bits / 8, Src, static_cast<size_t>(PngRowBytes(H, Count)));
    } else if (Bits >= 8) {
      size_t B = size_t(Bits) / 8;
      for (uint32_t I = 0; I < Count; ++I)
        std::memcpy(Dst + (X0 + size_t(I) * DX) * B, Src + I * B, B);
    } else {
      unsigned Mask = (1u << Bits) - 1;
      for (uint32_t I = 0; I < Count; ++I) {
        size_t SrcBit = size_t(I) * Bits, DstBit = (X0 + size_t(I) * DX) * Bits;
        unsigned V = (Src[SrcBit >> 3] >> (8 - Bits - (SrcBit & 7))) & Mask;
        unsigned Shift = 8 - Bits - (DstBit & 7);
        uint8_t& Byte = Dst[DstBit >> 3];
        Byte = static_cast<uint8_t>((Byte & ~(Mask << Shift)) | (V << Shift));
      }
    }
    return;
  }
  size_t Row = size_t(Y) * H.Width;
  uint8_t* A = P.Alpha.Data() + Row;
  if (H.BitDepth == 8) {
    if (H.ColorType == COLOR_RGBALPHA && DX == 1) {
      SplitRgba8(Src, Dst + size_t(X0) * 3, A + X0, Count);
      return;
    }
    size_t Cc = H.ColorType == COLOR_RGBALPHA ? 3 : 1;
    for (uint32_t I = 0; I < Count; ++I, Src += Cc + 1) {
      size_t X = X0 + size_t(I) * DX;
      std::memcpy(Dst + X * Cc, Src, Cc);
      A[X] = Src[Cc];
    }
    return;
  }
  uint8_t* Low = P.AlphaLow.Data() + Row;
  size_t Cc = H.ColorType == COLOR_RGBALPHA ? 6 : 2;
  for (uint32_t I = 0; I < Count; ++I, Src += Cc + 2) {
    size_t X = X0 + size_t(I) * DX;
    std::memcpy(Dst + X * Cc, Src, Cc);
    A[X] = Src[Cc];
    Low[X] = Src[Cc + 1];
  }
}

void LoadRow(const TPngPixels& P, uint8_t* Dst, uint32_t Y, uint32_t X0, uint32_t DX, uint32_t Count) {
  const TPngHeader& H = P.Header;
  const uint8_t* Src = P.Color.Data() + size_t(Y) * P.RowBytes;
  if (!HasAlphaChannel(H.ColorType)) {
    int Bits = BitsPerPixel(H);
    if (DX == 1 && X0 == 0) {
      std::memcpy(Dst, Src, static_cast<size_t>(PngRowBytes(H, Count)));
    } else if (Bits >= 8) {
      size_t B = size_t(Bits) / 8;
      for (uint32_t I = 0; I < Count; ++I)
        std::memcpy(Dst + I * B, Src + (X0 + size_t(I) * DX) * B, B);
    } else {
      unsigned Mask = (1u << Bits) - 1;
      std::memset(Dst, 0, static_cast<size_t>(PngRowBytes(H, Count)));
      for (uint32_t I = 0; I < Count; ++I) {
        size_t DstBit = size_t(I) * Bits, SrcBit = (X0 + size_t(I) * DX) * Bits;
        unsigned V = (Src[SrcBit >> 3] >> (8 - Bits - (SrcBit & 7))) & Mask;
        Dst[DstBit >> 3] = static_cast<uint8_t>(Dst[DstBit >> 3] | (V << (8 - Bits - (DstBit & 7))));
      }
    }
    return;
  }
  size_t Row = size_t(Y) * H.Width;
  const uint8_t* A = P.Alpha.Data() + Row;
  if (H.BitDepth == 8) {
    if (H.ColorType == COLOR_RGBALPHA && DX == 1) {
      JoinRgba8(Dst, Src + size_t(X0) * 3, A + X0, Count);
      return;
    }
    size_t Cc = H.ColorType == COLOR_RGBALPHA ? 3 : 1;
    for (uint32_t I = 0; I < Count; ++I, Dst += Cc + 1) {
      size_t X = X0 + size_t(I) * DX;
      std::memcpy(Dst, Src + X * Cc, Cc);
      Dst[Cc] = A[X];
    }
    return;
  }
  const uint8_t* Low = P.AlphaLow.Data() + Row;
  size_t Cc = H.ColorType == COLOR_RGBALPHA ? 6 : 2;
  for (uint32_t I = 0; I < Count; ++I, Dst += Cc + 2) {
    size_t X = X0 + size_t(I) * DX;
    std::memcpy(Dst, Src + X * Cc, Cc);
    Dst[Cc] = A[X];
    Dst[Cc + 1] = Low[X];
  }
}

} // namespace png
