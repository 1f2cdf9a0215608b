// A platform-independent bitmap: 24-bit pixels in plain memory, no device context behind them.
#pragma once
#include <cstdint>
#include <vector>

#include "canvas.h"
#include "classes.h"

class TBitmap : public TPersistent {
  SPLASH_CLASS(TBitmap)
public:
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // New pixels are black; the pixels that stay inside both sizes are kept. A zero side makes the
  // bitmap empty; a negative one raises EInvalidGraphicOperation, and a size memory cannot hold
  // EOutOfResources.
  void SetSize(int AWidth, int AHeight);
  void SetWidth(int Value) { SetSize(Value, FHeight); }
  void SetHeight(int Value) { SetSize(FWidth, Value); }

  // Row Y: bytes blue, green, red per pixel, no padding. Y outside the bitmap raises
  // EInvalidGraphicOperation.
  uint8_t* ScanLine(int Y);
  const uint8_t* ScanLine(int Y) const;
  // Pixel (X, Y) as 0x00BBGGRR; outside the bitmap raises EInvalidGraphicOperation.
  uint32_t Pixel(int X, int Y) const;
  void SetPixel(int X, int Y, uint32_t Color);

  // From another TBitmap: a copy. Anything else goes to the base class.
  void Assign(TPersistent* Source) override;

private:
  void CheckXY(int X, int Y) const;

  int FWidth = 0;
  int FHeight = 0;
  std::vector<uint8_t> FPixels; // top-down rows of FWidth * 3 bytes
};
