#include "graphics_bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

void TBitmap::SetSize(int AWidth, int AHeight) {
  if (AWidth < 0 || AHeight < 0)
    throw EInvalidGraphicOperation(Format("Invalid bitmap size %d x %d", AWidth, AHeight));
  if (AWidth == 0 || AHeight == 0)
    AWidth = AHeight = 0;
  if (AWidth == FWidth && AHeight == FHeight)
    return;
  // 64-bit arithmetic: width * height * 3 overflows 32 bits long before an int does.
  const uint64_t Bytes = static_cast<uint64_t>(AWidth) * static_cast<uint64_t>(AHeight) * 3;
  std::vector<uint8_t> New;
  if (Bytes > New.max_size())
    throw EOutOfResources("Out of system resources");
  try {
    New.assign(static_cast<size_t>(Bytes), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Out of system resources");
  }
  const size_t KeptRow = static_cast<size_t>(std::min(AWidth, FWidth)) * 3;
  for (int Y = 0; Y < std::min(AHeight, FHeight); ++Y)
    std::memcpy(New.data() + static_cast<size_t>(Y) * AWidth * 3,
                FPixels.data() + static_cast<size_t>(Y) * FWidth * 3, KeptRow);
  FPixels = std::move(New);
  FWidth = AWidth;
  FHeight = AHeight;
}

void TBitmap::CheckXY(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight)
    throw EInvalidGraphicOperation(
        Format("Pixel (%d, %d) outside the %d x %d bitmap", X, Y, FWidth, FHeight));
}

const uint8_t* TBitmap::ScanLine(int Y) const {
  if (Y < 0 || Y >= FHeight)
    throw EInvalidGraphicOperation("Scan line index out of range");
  return FPixels.data() + static_cast<size_t>(Y) * FWidth * 3;
}

uint8_t* TBitmap::ScanLine(int Y) {
  return const_cast<uint8_t*>(static_cast<const TBitmap*>(this)->ScanLine(Y));
}

uint32_t TBitmap::Pixel(int X, int Y) const {
  CheckXY(X, Y);
  const uint8_t* P = ScanLine(Y) + static_cast<size_t>(X) * 3;
  return P[2] | static_cast<uint32_t>(P[1]) << 8 | static_cast<uint32_t>(P[0]) << 16;
}

void TBitmap::SetPixel(int X, int Y, uint32_t Color) {
  CheckXY(X, Y);
  uint8_t* P = ScanLine(Y) + static_cast<size_t>(X) * 3;
  P[0] = static_cast<uint8_t>(Color >> 16);
  P[1] = static_cast<uint8_t>(Color >> 8);
  P[2] = static_cast<uint8_t>(Color);
}

void TBitmap::Assign(TPersistent* Source) {
  if (auto* Other = dynamic_cast<TBitmap*>(Source)) {
    if (Other == this)
      return;
    std::vector<uint8_t> Copy = Other->FPixels;
    FPixels = std::move(Copy);
    FWidth = Other->FWidth;
    FHeight = Other->FHeight;
    return;
  }
  TPersistent::Assign(Source);
}
