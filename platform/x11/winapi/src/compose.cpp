#include "compose.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace WinApi {
namespace {

// The rows [First, Shape.size()) just added repeat the band [PrevFirst, First) right above them.
bool SameRuns(const Presenter::TShape& Shape, size_t PrevFirst, size_t First, int Y) {
  const size_t Count = Shape.size() - First;
  if (First - PrevFirst != Count || Count == 0)
    return false;
  if (Shape[PrevFirst].Y + Shape[PrevFirst].Height != Y)
    return false;
  for (size_t I = 0; I < Count; ++I)
    if (Shape[PrevFirst + I].X != Shape[First + I].X || Shape[PrevFirst + I].Width != Shape[First + I].Width)
      return false;
  return true;
}

// A row's visible runs are found as its pixels go by: Start is where the run being followed
// began, -1 between runs; a run ends at the first transparent pixel or at the row's end. These
// helpers are forced inline, with the state in the caller's locals: as calls, once per run and
// per row, they made the push 2-3% slower.
[[gnu::always_inline]] inline void AddRun(Presenter::TShape& Shape, int& Start, int End, int Y) {
  Shape.push_back(
      {static_cast<int16_t>(Start), static_cast<int16_t>(Y), static_cast<unsigned short>(End - Start), 1});
  Start = -1;
}

// Pixel X of row Y is visible (alpha above zero) or not.
[[gnu::always_inline]] inline void TrackPixel(Presenter::TShape& Shape, int& Start, int X, bool Visible,
                                              int Y) {
  if (Visible) {
    if (Start < 0)
      Start = X;
  } else if (Start >= 0) {
    AddRun(Shape, Start, X, Y);
  }
}

// Four pixels from X at once; bit I of Clear is set where pixel X + I is transparent.
[[gnu::always_inline]] inline void TrackBlock(Presenter::TShape& Shape, int& Start, int X, int Clear, int Y) {
  if (Clear == 0) {
    if (Start < 0)
      Start = X;
  } else if (Clear == 0xF) {
    if (Start >= 0)
      AddRun(Shape, Start, X, Y);
  } else {
    for (int I = 0; I < 4; ++I)
      TrackPixel(Shape, Start, X + I, !(Clear & (1 << I)), Y);
  }
}

// After row Y's last pixel: its runs start at Band, and when they repeat the band above they only
// make it a row taller.
[[gnu::always_inline]] inline void EndRow(Presenter::TShape& Shape, int& Start, int Width, size_t& PrevBand,
                                          size_t Band, int Y) {
  if (Start >= 0)
    AddRun(Shape, Start, Width, Y);
  if (Band > 0 && SameRuns(Shape, PrevBand, Band, Y)) {
    for (size_t I = PrevBand; I < Band; ++I)
      ++Shape[I].Height;
    Shape.resize(Band);
  } else if (Shape.size() > Band) {
    PrevBand = Band;
  }
}

// One source pixel as the window shows it: opaque without per-pixel alpha, cleared where it has
// the colour key, scaled by the constant opacity.
template <bool PerPixel, bool Keyed, bool Scaled>
[[gnu::always_inline]] inline uint32_t ComposePixel(uint32_t P, uint32_t KeyPixel, uint32_t Opacity) {
  if constexpr (!PerPixel)
    P |= 0xFF000000u;
  if constexpr (Keyed)
    if ((P & 0x00FFFFFFu) == KeyPixel)
      P = 0;
  if constexpr (Scaled)
    if (P)
      P = ScalePixel(P, Opacity);
  return P;
}

template <bool PerPixel, bool Keyed, bool Scaled, bool Write>
void Compose(const TPixelsView& Src, const TBlend& Blend, uint32_t* Dst, Presenter::TShape& Shape) {
  const uint32_t KeyPixel = ((Blend.Key & 0xFF) << 16) | (Blend.Key & 0xFF00) | ((Blend.Key >> 16) & 0xFF);
  const uint32_t Opacity = Blend.Opacity;
  size_t PrevBand = 0;
  for (int Y = 0; Y < Src.Height; ++Y) {
    const uint32_t* S = Src.Top + Y * Src.Stride;
    [[maybe_unused]] uint32_t* D = Write ? Dst + static_cast<ptrdiff_t>(Y) * Src.Width : nullptr;
    const size_t Band = Shape.size();
    int Start = -1;
    for (int X = 0; X < Src.Width; ++X) {
      const uint32_t P = ComposePixel<PerPixel, Keyed, Scaled>(S[X], KeyPixel, Opacity);
      if constexpr (Write)
        D[X] = P;
      TrackPixel(Shape, Start, X, P >> 24, Y);
    }
    EndRow(Shape, Start, Src.Width, PrevBand, Band, Y);
  }
}

#if defined(__SSE2__)
// The common case (per-pixel alpha, no colour key) four pixels at a time: the same rounding as
// ScalePixel on 16-bit lanes, and the shape's runs found from a mask of the transparent pixels,
// so only the blocks where a run starts or ends are looked at pixel by pixel.
template <bool Scaled, bool Write>
void ComposeAlpha(const TPixelsView& Src, const TBlend& Blend, uint32_t* Dst, Presenter::TShape& Shape) {
  const uint32_t Opacity = Blend.Opacity;
  const __m128i Zero = _mm_setzero_si128();
  const __m128i Opacity16 = _mm_set1_epi16(static_cast<int16_t>(Opacity));
  const __m128i Half = _mm_set1_epi16(0x80);
  auto Scale = [&](__m128i Channels) {
    __m128i T = _mm_add_epi16(_mm_mullo_epi16(Channels, Opacity16), Half);
    return _mm_srli_epi16(_mm_add_epi16(T, _mm_srli_epi16(T, 8)), 8);
  };
  // For the shape alone only the alpha counts: scaled, it is left above zero from a threshold on
  // (a fade step without a compositor cuts the window to each step's shape).
  [[maybe_unused]] __m128i Threshold = Zero;
  if constexpr (Scaled && !Write) {
    int A = 1;
    while (A < 256 && !AlphaSurvives(static_cast<uint8_t>(A), static_cast<uint8_t>(Opacity)))
      ++A;
    Threshold = _mm_set1_epi32(A);
  }
  size_t PrevBand = 0;
  for (int Y = 0; Y < Src.Height; ++Y) {
    const uint32_t* S = Src.Top + Y * Src.Stride;
    [[maybe_unused]] uint32_t* D = Write ? Dst + static_cast<ptrdiff_t>(Y) * Src.Width : nullptr;
    const size_t Band = Shape.size();
    int Start = -1;
    int X = 0;
    for (; X + 4 <= Src.Width; X += 4) {
      __m128i P = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + X));
      __m128i Clear;
      if constexpr (Scaled && !Write) {
        Clear = _mm_cmplt_epi32(_mm_srli_epi32(P, 24), Threshold);
      } else {
        if constexpr (Scaled)
          P = _mm_packus_epi16(Scale(_mm_unpacklo_epi8(P, Zero)), Scale(_mm_unpackhi_epi8(P, Zero)));
        if constexpr (Write)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(D + X), P);
        Clear = _mm_cmpeq_epi32(_mm_srli_epi32(P, 24), Zero);
      }
      TrackBlock(Shape, Start, X, _mm_movemask_ps(_mm_castsi128_ps(Clear)), Y);
    }
    for (; X < Src.Width; ++X) {
      const uint32_t P = ComposePixel<true, false, Scaled>(S[X], 0, Opacity);
      if constexpr (Write)
        D[X] = P;
      TrackPixel(Shape, Start, X, P >> 24, Y);
    }
    EndRow(Shape, Start, Src.Width, PrevBand, Band, Y);
  }
}
#endif

using TComposer = void (*)(const TPixelsView&, const TBlend&, uint32_t*, Presenter::TShape&);
template <bool Write> struct TComposers {
  static constexpr TComposer Table[8] = {
      Compose<false, false, false, Write>, Compose<false, false, true, Write>,
      Compose<false, true, false, Write>,  Compose<false, true, true, Write>,
#if defined(__SSE2__)
      ComposeAlpha<false, Write>,          ComposeAlpha<true, Write>,
#else
      Compose<true, false, false, Write>,  Compose<true, false, true, Write>,
#endif
      Compose<true, true, false, Write>,   Compose<true, true, true, Write>,
  };
};

int ComposerIndex(const TBlend& Blend) {
  return (Blend.PerPixelAlpha ? 4 : 0) | (Blend.ColorKey ? 2 : 0) | (Blend.Opacity != 255 ? 1 : 0);
}

} // namespace

TBlend BlendFrom(const BLENDFUNCTION* Blend, DWORD Flags, COLORREF Key) {
  TBlend B;
  B.ColorKey = (Flags & ULW_COLORKEY) != 0;
  B.Key = Key;
  if ((Flags & ULW_ALPHA) && !(Flags & ULW_OPAQUE) && Blend) {
    B.Opacity = Blend->SourceConstantAlpha;
    B.PerPixelAlpha = (Blend->AlphaFormat & AC_SRC_ALPHA) != 0;
  } else {
    B.PerPixelAlpha = false;
  }
  return B;
}

void ComposeLayer(const TPixelsView& Src, const TBlend& Blend, uint32_t* Dst, Presenter::TShape& Shape) {
  Shape.clear();
  // Nothing survives opacity 0, whatever the source: the transparent frame before a fade-in.
  if (Blend.Opacity == 0) {
    std::fill_n(Dst, static_cast<size_t>(Src.Width) * static_cast<size_t>(Src.Height), 0u);
    return;
  }
  TComposers<true>::Table[ComposerIndex(Blend)](Src, Blend, Dst, Shape);
}

void ComposeShape(const TPixelsView& Src, const TBlend& Blend, Presenter::TShape& Shape) {
  Shape.clear();
  if (Blend.Opacity != 0)
    TComposers<false>::Table[ComposerIndex(Blend)](Src, Blend, nullptr, Shape);
}

uint8_t LeastAlpha(const TPixelsView& Src) {
  // 256: no visible pixel yet.
  unsigned Least = 256;
#if defined(__SSE2__)
  // Per pixel, on the low 16 bits of its lane, its alpha or 256 where it is clear; the high 16
  // bits are set to the largest value, so that the least of all is the least visible alpha.
  const __m128i Zero = _mm_setzero_si128(), ClearValue = _mm_set1_epi32(0x100),
                High = _mm_set1_epi32(0x7FFF0000);
  __m128i Min = _mm_set1_epi16(0x7FFF);
#endif
  for (int Y = 0; Y < Src.Height; ++Y) {
    const uint32_t* S = Src.Top + Y * Src.Stride;
    int X = 0;
#if defined(__SSE2__)
    for (; X + 4 <= Src.Width; X += 4) {
      const __m128i A = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + X)), 24);
      const __m128i Clear = _mm_and_si128(_mm_cmpeq_epi32(A, Zero), ClearValue);
      Min = _mm_min_epi16(Min, _mm_or_si128(_mm_or_si128(A, Clear), High));
    }
#endif
    for (; X < Src.Width; ++X)
      if (const unsigned A = S[X] >> 24; A != 0)
        Least = std::min(Least, A);
  }
#if defined(__SSE2__)
  alignas(16) uint16_t Lanes[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(Lanes), Min);
  for (int I = 0; I < 8; I += 2)
    Least = std::min<unsigned>(Least, Lanes[I]);
#endif
  return Least == 256 ? 0 : static_cast<uint8_t>(Least);
}

} // namespace WinApi
