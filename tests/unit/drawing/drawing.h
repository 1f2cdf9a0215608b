// Pictures made in code and a look at the pixels a canvas drew.
#pragma once
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "se_bitmap.h"
#include "se_pngimage.h"

// One pixel of a TseBitmap, in its memory order.
struct TBgra {
  uint8_t B = 0, G = 0, R = 0, A = 0;
  bool operator==(const TBgra&) const = default;
};
inline std::ostream& operator<<(std::ostream& S, const TBgra& P) {
  return S << "(B" << int(P.B) << " G" << int(P.G) << " R" << int(P.R) << " A" << int(P.A) << ")";
}

inline TBgra At(const TseBitmap& Bitmap, int X, int Y) {
  const uint8_t* P = Bitmap.GetPixelPtr(X, Y);
  return {P[0], P[1], P[2], P[3]};
}

inline void Fill(TseBitmap& Bitmap, TBgra Color) {
  for (int Y = 0; Y < Bitmap.Height(); ++Y)
    for (int X = 0; X < Bitmap.Width(); ++X) {
      uint8_t* P = Bitmap.GetPixelPtr(X, Y);
      P[0] = Color.B, P[1] = Color.G, P[2] = Color.R, P[3] = Color.A;
    }
}

// An opaque pixel of colour 0x00BBGGRR, as the canvas leaves it.
inline TBgra Opaque(uint32_t Color) {
  return {uint8_t(Color >> 16), uint8_t(Color >> 8), uint8_t(Color), 255};
}

// An 8-bit RGBA picture, pixel (x, y) of colour Color(x, y) (0x00BBGGRR) and alpha Alpha(x, y).
inline void MakeRgba(TPngImage& P, int W, int H, const std::function<uint32_t(int, int)>& Color,
                     const std::function<uint8_t(int, int)>& Alpha) {
  P.CreateBlank(COLOR_RGBALPHA, 8, W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      P.SetPixel(X, Y, Color(X, Y));
      P.AlphaScanline(Y)[X] = Alpha(X, Y);
    }
}

// A one-row 8-bit picture of the given colour type whose pixels take Samples as they are (a grey
// level, a palette index; for RGB a 0x00BBGGRR colour set through SetPixel).
inline void MakeRow(TPngImage& P, int ColorType, const std::vector<uint32_t>& Samples) {
  P.CreateBlank(ColorType, 8, static_cast<int>(Samples.size()), 1);
  for (size_t X = 0; X < Samples.size(); ++X) {
    if (ColorType == COLOR_RGB)
      P.SetPixel(static_cast<int>(X), 0, Samples[X]);
    else
      P.Scanline(0)[X] = static_cast<uint8_t>(Samples[X]);
  }
}

// A palette of the given colours and alphas (alpha 255 entries get no tRNS entry of their own).
inline void SetPalette(TPngImage& P, const std::vector<uint32_t>& Colors,
                       const std::vector<uint8_t>& Alphas) {
  P.SetPaletteCount(static_cast<int>(Colors.size()));
  for (size_t I = 0; I < Colors.size(); ++I) {
    P.SetPaletteColor(static_cast<int>(I), Colors[I]);
    if (Alphas[I] != 255)
      P.SetPaletteAlpha(static_cast<int>(I), Alphas[I]);
  }
}

inline std::vector<uint8_t> SavedBytes(const TPngImage& P) {
  TMemoryStream S;
  P.SaveToStream(&S);
  return S.Bytes();
}
