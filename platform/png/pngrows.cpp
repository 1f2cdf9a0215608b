#include "pngrows.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pngformat.h"

namespace png {

namespace {

#if defined(__SSE2__)
// Four RGBA pixels to their 12 RGB bytes, in the low 12 bytes. SSE2 has no byte shuffle: each
// 64-bit half closes the gap left by its first alpha, then the upper half moves down two bytes.
inline __m128i PackRgb(__m128i X) {
  const __m128i First = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i Second =
      _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF, static_cast<int>(0xFF000000u));
  __m128i Six = _mm_or_si128(_mm_and_si128(X, First), _mm_and_si128(_mm_srli_epi64(X, 8), Second));
  return _mm_or_si128(_mm_move_epi64(Six), _mm_slli_si128(_mm_srli_si128(Six, 8), 6));
}
inline void Store12(uint8_t* P, __m128i X) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(P), X);
  int Last = _mm_cvtsi128_si32(_mm_srli_si128(X, 8));
  std::memcpy(P + 8, &Last, 4);
}
#endif

// The hot case: 8-bit RGBA split into RGB and alpha.
void SplitRgba8(const uint8_t* Src, uint8_t* Rgb, uint8_t* A, uint32_t Count) {
  uint32_t I = 0;
#if defined(__SSE2__)
  for (; I + 16 <= Count; I += 16, Src += 64, Rgb += 48, A += 16) {
    __m128i X[4];
    for (int K = 0; K < 4; ++K) {
      X[K] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + 16 * K));
      Store12(Rgb + 12 * K, PackRgb(X[K]));
    }
    // Alphas shifted down to 0..255 pack to bytes without saturating.
    __m128i Low = _mm_packs_epi32(_mm_srli_epi32(X[0], 24), _mm_srli_epi32(X[1], 24));
    __m128i High = _mm_packs_epi32(_mm_srli_epi32(X[2], 24), _mm_srli_epi32(X[3], 24));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(A), _mm_packus_epi16(Low, High));
  }
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Four pixels per step in 32-bit words.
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

// Interlace passes: every DX-th pixel from X0. A constant sample count lets the copies inline.
template <size_t Cc>
void SpreadWithAlpha8(const uint8_t* Src, uint8_t* Dst, uint8_t* A, uint32_t X0, uint32_t DX,
                      uint32_t Count) {
  for (uint32_t I = 0; I < Count; ++I, Src += Cc + 1) {
    size_t X = X0 + size_t(I) * DX;
    std::memcpy(Dst + X * Cc, Src, Cc);
    A[X] = Src[Cc];
  }
}

// 8-bit RGB and an alpha per pixel (A, or opaque when A is null) to RGBA.
void JoinRgba8(uint8_t* Dst, const uint8_t* Rgb, const uint8_t* A, uint32_t Count) {
  uint32_t I = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // A word a pixel: its red, green, blue and the next one's red, whose byte the alpha replaces.
  // The last pixel, whose next byte may lie past the row, goes on its own.
  for (; I + 1 < Count; ++I, Dst += 4, Rgb += 3) {
    uint32_t V;
    std::memcpy(&V, Rgb, 4);
    V = (V & 0xFFFFFFu) | (A ? uint32_t(A[I]) << 24 : 0xFF000000u);
    std::memcpy(Dst, &V, 4);
  }
#endif
  for (; I < Count; ++I, Dst += 4, Rgb += 3) {
    Dst[0] = Rgb[0];
    Dst[1] = Rgb[1];
    Dst[2] = Rgb[2];
    Dst[3] = A ? A[I] : 255;
  }
}

// Packed or 8-bit samples through a table of their RGBA values: one load and one store a pixel.
void LookUpRow(const uint8_t* Row, uint32_t Count, int Bits, const uint8_t (*Table)[4], uint8_t* Out) {
  if (Bits == 8) {
    for (uint32_t X = 0; X < Count; ++X, Out += 4)
      std::memcpy(Out, Table[Row[X]], 4);
    return;
  }
  const unsigned Mask = (1u << Bits) - 1;
  for (uint32_t X = 0; X < Count; ++X, Out += 4) {
    size_t Bit = size_t(X) * unsigned(Bits);
    std::memcpy(Out, Table[(Row[Bit >> 3] >> (8 - Bits - int(Bit & 7))) & Mask], 4);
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
    if (H.ColorType == COLOR_RGBALPHA)
      SpreadWithAlpha8<3>(Src, Dst, A, X0, DX, Count);
    else
      SpreadWithAlpha8<1>(Src, Dst, A, X0, DX, Count);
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

void RgbaRow(const TPngPixels& P, uint32_t Y, uint8_t* Out) {
  const TPngHeader& H = P.Header;
  const uint32_t W = H.Width;
  const uint8_t* Row = P.Color.Data() + size_t(Y) * P.RowBytes;
  const uint8_t* A = HasAlphaChannel(H.ColorType) ? P.Alpha.Data() + size_t(Y) * W : nullptr;
  const size_t Step = H.BitDepth == 16 ? 2 : 1;
  if (H.ColorType == COLOR_PALETTE || (H.ColorType == COLOR_GRAYSCALE && H.BitDepth <= 8)) {
    uint8_t Table[256][4];
    const int Levels = 1 << H.BitDepth;
    const bool Grey = H.ColorType == COLOR_GRAYSCALE;
    for (int I = 0; I < Levels; ++I) {
      unsigned V = Grey ? unsigned(I) * 255 / unsigned(Levels - 1) : 0;
      Table[I][0] = Grey ? uint8_t(V) : P.Palette[I][0];
      Table[I][1] = Grey ? uint8_t(V) : P.Palette[I][1];
      Table[I][2] = Grey ? uint8_t(V) : P.Palette[I][2];
      Table[I][3] = Grey ? (P.HasKey && unsigned(I) == P.Key[0] ? 0 : 255) : P.PaletteAlpha[I];
    }
    LookUpRow(Row, W, H.BitDepth, Table, Out);
    return;
  }
  switch (H.ColorType) {
  case COLOR_RGB:
  case COLOR_RGBALPHA:
    if (Step == 1 && (A || !P.HasKey)) {
      JoinRgba8(Out, Row, A, W);
      return;
    }
    for (uint32_t X = 0; X < W; ++X, Row += 3 * Step, Out += 4) {
      Out[0] = Row[0];
      Out[1] = Row[Step];
      Out[2] = Row[2 * Step];
      uint8_t Alpha = 255;
      if (A)
        Alpha = A[X];
      else if (P.HasKey) {
        // The key is compared at the picture's full depth.
        auto Sample = [&](size_t C) {
          return Step == 2 ? unsigned(Row[2 * C] << 8 | Row[2 * C + 1]) : Row[C];
        };
        if (Sample(0) == P.Key[0] && Sample(1) == P.Key[1] && Sample(2) == P.Key[2])
          Alpha = 0;
      }
      Out[3] = Alpha;
    }
    return;
  case COLOR_GRAYSCALEALPHA:
    for (uint32_t X = 0; X < W; ++X, Row += Step, Out += 4) {
      Out[0] = Out[1] = Out[2] = Row[0];
      Out[3] = A[X];
    }
    return;
  default: // 16-bit grey
    for (uint32_t X = 0; X < W; ++X, Row += 2, Out += 4) {
      Out[0] = Out[1] = Out[2] = Row[0];
      Out[3] = P.HasKey && unsigned(Row[0] << 8 | Row[1]) == P.Key[0] ? 0 : 255;
    }
  }
}

} // namespace png
