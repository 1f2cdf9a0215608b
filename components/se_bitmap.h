// A 32-bit top-down pixel buffer whose memory is addressed directly and also shown through a DC.
#pragma once
#include <windows.h>

#include <cstdint>

#include "classes.h"

class TCanvas;

class TseBitmap : public TPersistent {
  SPLASH_CLASS(TseBitmap)
public:
  TseBitmap();
  ~TseBitmap() override;

  // New memory of |AWidth| x |AHeight|; zero or the current size changes nothing.
  void SetSize(int AWidth, int AHeight);
  bool Empty() const { return FHandle == nullptr; }
  // Address of pixel (X, Y): bytes blue, green, red, alpha. No range check.
  uint8_t* GetPixelPtr(int X, int Y) const;
  uint8_t* GetScanLine(int Y) const;
  // Limits every colour channel to its pixel's alpha.
  void CheckRGBA();

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  HDC DC() const { return FDC; }
  HBITMAP Handle() const { return FHandle; }
  uint8_t* Bits() const { return FBits; }
  const BITMAPINFO& BitmapInfo() const { return FBitmapInfo; }
  bool AlphaBlend() const { return FAlphaBlend; }
  void SetAlphaBlend(bool Value) { FAlphaBlend = Value; }
  // The canvas drawing into this buffer, made on first use.
  TCanvas* Canvas();

private:
  void ReleaseMemory();

  uint8_t* FBits = nullptr;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  BITMAPINFO FBitmapInfo;
  HBITMAP FHandle = nullptr;
  HDC FDC = nullptr;
  TCanvas* FCanvas = nullptr;
  bool FAlphaBlend = false;
};
