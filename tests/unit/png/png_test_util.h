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
inline std::string FirstDifference(const std::vector<uint8_t>& Got, const std::vector<uint8_t>& Want, int Width) {
  if (Got.size() != Want.size())
    return "sizes differ: " + std::to_string(Got.size()) + " vs " + std::to_string(Want.size());
  for (size_t I = 0; I < Got.size(); ++I)
    if (Got[I] != Want[I]) {
      size_t Pixel = I / 4;
      return "pixel (" + std::to_string(Pixel % size_t(Width)) + ", " + std::to_string(Pixel / size_t(Width)) +
             ") channel " + std::to_string(I % 4) + ": got " + std::to_string(Got[I]) + ", want " +
             std::to_string(Want[I]);
    }
  return "";
}
