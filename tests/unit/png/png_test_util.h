// Small helpers shared by the PNG tests.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pngimage.h"

inline std::vector<uint8_t> SaveBytes(const TPngImage& Png) {
  TMemoryStream S;
  Png.SaveToStream(&S);
  return S.Bytes();
}

inline void LoadBytes(TPngImage& Png, const std::vector<uint8_t>& Bytes) {
  TCustomMemoryStream S(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Png.LoadFromStream(&S);
}

// The name of the PNG error Op raises ("no error" when it raises none), so a test checks the cause
// and not the wording.
template <class TOp> std::string PngErrorOf(TOp&& Op) {
  try {
    Op();
  } catch (const EPngError& E) {
    return PngErrorName(E.Code());
  }
  return "no error";
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// A fixed sequence of pseudo-random numbers, so every run tests the same pixels.
struct TRng {
  uint32_t State;
  explicit TRng(uint32_t Seed) : State(Seed * 2654435761u + 1) {}
  uint32_t Next() {
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    return State;
  }
};

// Our decode as R, G, B, A bytes, the layout libpng is asked for.
inline std::vector<uint8_t> OurRgba(const TPngImage& Png) {
  std::vector<uint8_t> Out;
  for (int Y = 0; Y < Png.Height(); ++Y)
    for (int X = 0; X < Png.Width(); ++X) {
      uint32_t C = Png.GetPixel(X, Y);
      Out.push_back(uint8_t(C));
      Out.push_back(uint8_t(C >> 8));
      Out.push_back(uint8_t(C >> 16));
      Out.push_back(Png.GetAlpha(X, Y));
    }
  return Out;
}

// Where two RGBA buffers first differ, as text for a failure message ("" when equal).
inline std::string FirstDifference(const std::vector<uint8_t>& Got, const std::vector<uint8_t>& Want,
                                   int Width) {
  if (Got.size() != Want.size())
    return "sizes differ: " + std::to_string(Got.size()) + " vs " + std::to_string(Want.size());
  for (size_t I = 0; I < Got.size(); ++I)
    if (Got[I] != Want[I]) {
      size_t Pixel = I / 4;
      return "pixel (" + std::to_string(Pixel % size_t(Width)) + ", " +
             std::to_string(Pixel / size_t(Width)) + ") channel " + std::to_string(I % 4) + ": got " +
             std::to_string(Got[I]) + ", want " + std::to_string(Want[I]);
    }
  return "";
}

struct TFormatId {
  int ColorType, BitDepth;
};
inline const TFormatId AllColourFormats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                             {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

// A picture of the format filled with random samples and alphas; grey and RGB get a tRNS key
// (taken by some pixels), palettes a random palette with some transparent entries.
inline void FillRandom(TPngImage& Png, TFormatId F, int Width, int Height, int Interlace, uint32_t Seed) {
  TRng Rng(Seed);
  Png.CreateBlank(F.ColorType, F.BitDepth, Width, Height);
  if (F.ColorType == COLOR_PALETTE)
    for (int I = 0; I < Png.PaletteCount(); ++I) {
      Png.SetPaletteColor(I, Rng.Next() & 0xFFFFFF);
      if (I % 3 == 1)
        Png.SetPaletteAlpha(I, uint8_t(Rng.Next()));
    }
  for (int Y = 0; Y < Height; ++Y) {
    uint8_t* Row = Png.Scanline(Y);
    for (size_t I = 0; I < Png.RowBytes(); ++I)
      Row[I] = uint8_t(Rng.Next());
    // Clear the padding bits after the last packed pixel: they carry nothing.
    int Bits = Width * F.BitDepth * (F.ColorType == 2 || F.ColorType == 6 ? 3 : 1);
    if (Bits % 8)
      Row[Png.RowBytes() - 1] &= uint8_t(0xFF << (8 - Bits % 8));
    if (uint8_t* A = Png.AlphaScanline(Y))
      for (int X = 0; X < Width; ++X)
        A[X] = uint8_t(Rng.Next());
  }
  if (F.ColorType == COLOR_GRAYSCALE || F.ColorType == COLOR_RGB) {
    uint32_t Key = Png.GetPixel(Width / 2, Height / 2);
    Png.SetTransparentColor(Key);
    for (int Y = 0; Y < Height; Y += 2)
      Png.SetPixel(0, Y, Key);
  }
  Png.SetInterlaceMethod(Interlace);
}
