// Small pictures made in code for the component tests.
#pragma once
#include <functional>

#include "se_pngimage.h"

// An 8-bit RGBA picture whose pixel (x, y) gets colour Color(x, y) (0x00BBGGRR) and alpha Alpha(x, y).
inline void MakeRgba(TPngImage& P, int W, int H, const std::function<uint32_t(int, int)>& Color,
                     const std::function<uint8_t(int, int)>& Alpha) {
  P.CreateBlank(6, 8, W, H);
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* A = P.AlphaScanline(Y);
    for (int X = 0; X < W; ++X) {
      P.SetPixel(X, Y, Color(X, Y));
      A[X] = Alpha(X, Y);
    }
  }
}
