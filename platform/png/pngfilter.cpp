#include "pngfilter.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace png {

namespace {

inline uint8_t PaethPredict(int A, int B, int C) {
  int Pa = std::abs(B - C), Pb = std::abs(A - C), Pc = std::abs(A + B - 2 * C);
  // Same choice as the textbook order (a, then b, then c on ties) without the nested branches.
  if (Pb < Pa) {
    A = B;
    Pa = Pb;
  }
  return static_cast<uint8_t>(Pc < Pa ? C : A);
}

// Bpp is a template argument so each inner loop has a constant stride the compiler can unroll.
template <int Bpp> void UnSub(uint8_t* Row, size_t Len) {
  for (size_t I = Bpp; I < Len; ++I)
    Row[I] = static_cast<uint8_t>(Row[I] + Row[I - Bpp]);
}

void UnUp(uint8_t* Row, const uint8_t* Prev, size_t Len) {
  for (size_t I = 0; I < Len; ++I)
    Row[I] = static_cast<uint8_t>(Row[I] + Prev[I]);
}

template <int Bpp> void UnAvg(uint8_t* Row, const uint8_t* Prev, size_t Len) {
  size_t N = Len < Bpp ? Len : Bpp;
  for (size_t I = 0; I < N; ++I)
    Row[I] = static_cast<uint8_t>(Row[I] + (Prev[I] >> 1));
  for (size_t I = Bpp; I < Len; ++I)
    Row[I] = static_cast<uint8_t>(Row[I] + ((Row[I - Bpp] + Prev[I]) >> 1));
}

template <int Bpp> void UnPaeth(uint8_t* Row, const uint8_t* Prev, size_t Len) {
  size_t N = Len < Bpp ? Len : Bpp;
  for (size_t I = 0; I < N; ++I)
    Row[I] = static_cast<uint8_t>(Row[I] + Prev[I]);
  for (size_t I = Bpp; I < Len; ++I)
    Row[I] = static_cast<uint8_t>(Row[I] + PaethPredict(Row[I - Bpp], Prev[I], Prev[I - Bpp]));
}

#if defined(__SSE2__)
// Pixels of 3, 4, 6 or 8 bytes depend on each other through the left neighbour, but the bytes of a
// pixel do not: Step turns one pixel (raw bytes, bytes above, in the low lanes) into its value.
// Sixteen bytes of the row and of the row above are loaded at a time and each pixel is shifted
// down to the low lanes and its result shifted back into place, so pixels never go through
// memory; a chunk's bytes past its whole pixels stay as they were and are stored unchanged. The
// next chunk is loaded before this one is stored: a load overlapping a store just made would have
// to wait for it. The last bytes of a row, fewer than 16, go pixel by pixel.
template <int Bpp> inline __m128i PixelMask() {
  return _mm_srli_si128(_mm_set1_epi8(-1), 16 - Bpp);
}

template <int Bpp, size_t... K, class TStep>
inline __m128i UnfilterChunk(__m128i Raw, __m128i Up, TStep& Step, std::index_sequence<K...>) {
  const __m128i Mask = PixelMask<Bpp>();
  __m128i Out = _mm_slli_si128(_mm_srli_si128(Raw, sizeof...(K) * Bpp), sizeof...(K) * Bpp);
  ((Out = _mm_or_si128(
        Out,
        _mm_slli_si128(_mm_and_si128(Step(_mm_srli_si128(Raw, K * Bpp), _mm_srli_si128(Up, K * Bpp)), Mask),
                       K * Bpp))),
   ...);
  return Out;
}

template <int Bpp, class TStep>
void UnfilterPixels(uint8_t* Row, const uint8_t* Prev, size_t Len, TStep Step) {
  constexpr size_t Chunk = 16 / Bpp * Bpp;
  auto Load16 = [](const uint8_t* P) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P)); };
  size_t I = 0;
  if (Len >= 16) {
    __m128i Raw = Load16(Row);
    for (;;) {
      __m128i Out = UnfilterChunk<Bpp>(Raw, Load16(Prev + I), Step, std::make_index_sequence<16 / Bpp>());
      bool More = I + Chunk + 16 <= Len;
      if (More)
        Raw = Load16(Row + I + Chunk);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Row + I), Out);
      I += Chunk;
      if (!More)
        break;
    }
  }
  const __m128i Mask = PixelMask<Bpp>();
  for (; I + Bpp <= Len; I += Bpp) {
    uint8_t Bytes[16] = {}, Above[16] = {};
    std::memcpy(Bytes, Row + I, Bpp);
    std::memcpy(Above, Prev + I, Bpp);
    __m128i X = _mm_and_si128(Step(Load16(Bytes), Load16(Above)), Mask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Bytes), X);
    std::memcpy(Row + I, Bytes, Bpp);
  }
}

template <int Bpp> void UnSubSse(uint8_t* Row, size_t Len) {
  __m128i A = _mm_setzero_si128();
  UnfilterPixels<Bpp>(Row, Row, Len, [&](__m128i Raw, __m128i) { return A = _mm_add_epi8(A, Raw); });
}

template <int Bpp> void UnAvgSse(uint8_t* Row, const uint8_t* Prev, size_t Len) {
  // The rounded-down mean of a and b is ~avg(~a, ~b) (avg rounds up), so the complement of each
  // pixel is avg(~a, ~b) - raw: two operations from one pixel to the next where rounding avg's
  // result down took four, and that chain is what limits this loop.
  const __m128i Ones = _mm_set1_epi8(-1);
  __m128i NotA = Ones;
  UnfilterPixels<Bpp>(Row, Prev, Len, [&](__m128i Raw, __m128i Up) {
    NotA = _mm_sub_epi8(_mm_avg_epu8(NotA, _mm_xor_si128(Up, Ones)), Raw);
    return _mm_xor_si128(NotA, Ones);
  });
}

// In 16-bit lanes, so the distances cannot overflow; a pixel of up to 8 bytes fills one register.
template <int Bpp> void UnPaethSse(uint8_t* Row, const uint8_t* Prev, size_t Len) {
  const __m128i Zero = _mm_setzero_si128(), Low = _mm_set1_epi16(0xFF);
  __m128i A = Zero, C = Zero;
  UnfilterPixels<Bpp>(Row, Prev, Len, [&](__m128i Raw, __m128i Up) {
    __m128i B = _mm_unpacklo_epi8(Up, Zero);
    __m128i Bc = _mm_sub_epi16(B, C), Ac = _mm_sub_epi16(A, C);
    __m128i Pa = _mm_max_epi16(Bc, _mm_sub_epi16(Zero, Bc));
    __m128i Pb = _mm_max_epi16(Ac, _mm_sub_epi16(Zero, Ac));
    __m128i Sum = _mm_add_epi16(Bc, Ac);
    __m128i Pc = _mm_max_epi16(Sum, _mm_sub_epi16(Zero, Sum));
    __m128i M = _mm_cmplt_epi16(Pb, Pa);
    __m128i Pred = _mm_or_si128(_mm_and_si128(M, B), _mm_andnot_si128(M, A));
    M = _mm_cmplt_epi16(Pc, _mm_min_epi16(Pa, Pb));
    Pred = _mm_or_si128(_mm_and_si128(M, C), _mm_andnot_si128(M, Pred));
    A = _mm_and_si128(_mm_add_epi16(_mm_unpacklo_epi8(Raw, Zero), Pred), Low);
    C = B;
    return _mm_packus_epi16(A, Zero);
  });
}
#endif

template <int Bpp> bool UnfilterBpp(int Type, uint8_t* Row, const uint8_t* Prev, size_t Len) {
  switch (Type) {
  case FilterNone:
    return true;
  case FilterSub:
#if defined(__SSE2__)
    if constexpr (Bpp >= 3) {
      UnSubSse<Bpp>(Row, Len);
      return true;
    }
#endif
    UnSub<Bpp>(Row, Len);
    return true;
  case FilterUp:
    UnUp(Row, Prev, Len);
    return true;
  case FilterAverage:
#if defined(__SSE2__)
    if constexpr (Bpp >= 3) {
      UnAvgSse<Bpp>(Row, Prev, Len);
      return true;
    }
#endif
    UnAvg<Bpp>(Row, Prev, Len);
    return true;
  case FilterPaeth:
#if defined(__SSE2__)
    if constexpr (Bpp >= 3) {
      UnPaethSse<Bpp>(Row, Prev, Len);
      return true;
    }
#endif
    UnPaeth<Bpp>(Row, Prev, Len);
    return true;
  default:
    return false;
  }
}

} // namespace

bool Unfilter(int Type, uint8_t* Row, const uint8_t* Prev, size_t Len, int Bpp) {
  switch (Bpp) {
  case 1:
    return UnfilterBpp<1>(Type, Row, Prev, Len);
  case 2:
    return UnfilterBpp<2>(Type, Row, Prev, Len);
  case 3:
    return UnfilterBpp<3>(Type, Row, Prev, Len);
  case 4:
    return UnfilterBpp<4>(Type, Row, Prev, Len);
  case 6:
    return UnfilterBpp<6>(Type, Row, Prev, Len);
  default:
    return UnfilterBpp<8>(Type, Row, Prev, Len);
  }
}

void FilterRow(int Type, const uint8_t* Row, const uint8_t* Prev, uint8_t* Out, size_t Len, int Bpp) {
  size_t B = static_cast<size_t>(Bpp);
  for (size_t I = 0; I < Len; ++I) {
    int A = I >= B ? Row[I - B] : 0;
    int C = I >= B ? Prev[I - B] : 0;
    int Up = Prev[I];
    int Pred = 0;
    switch (Type) {
    case FilterSub:
      Pred = A;
      break;
    case FilterUp:
      Pred = Up;
      break;
    case FilterAverage:
      Pred = (A + Up) >> 1;
      break;
    case FilterPaeth:
      Pred = PaethPredict(A, Up, C);
      break;
    default:
      break;
    }
    Out[I] = static_cast<uint8_t>(Row[I] - Pred);
  }
}

static uint64_t SignedSum(const uint8_t* P, size_t Len) {
  uint64_t Sum = 0;
  for (size_t I = 0; I < Len; ++I)
    Sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(P[I])));
  return Sum;
}

int FilterAdaptive(const uint8_t* Row, const uint8_t* Prev, uint8_t* Out, uint8_t* Scratch, size_t Len,
                   int Bpp) {
  std::memcpy(Out, Row, Len);
  uint64_t Best = SignedSum(Out, Len);
  int BestType = FilterNone;
  for (int Type = FilterSub; Type <= FilterPaeth; ++Type) {
    FilterRow(Type, Row, Prev, Scratch, Len, Bpp);
    uint64_t Sum = SignedSum(Scratch, Len);
    if (Sum < Best) {
      Best = Sum;
      BestType = Type;
      std::memcpy(Out, Scratch, Len);
    }
  }
  return BestType;
}

} // namespace png
