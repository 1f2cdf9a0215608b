#include "se_bitmap.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdlib>
#include <cstring>
#include <limits>

#include "canvas.h"

TseBitmap::TseBitmap() {
  std::memset(&FBitmapInfo, 0, sizeof FBitmapInfo);
  FBitmapInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  FBitmapInfo.bmiHeader.biPlanes = 1;
  FBitmapInfo.bmiHeader.biBitCount = 32;
  FBitmapInfo.bmiHeader.biCompression = BI_RGB;
}

TseBitmap::~TseBitmap() {
  if (FCanvas) {
    FCanvas->SetHandle(nullptr);
    delete FCanvas;
    FCanvas = nullptr;
  }
  ReleaseMemory();
}

void TseBitmap::ReleaseMemory() {
  if (FCanvas)
    FCanvas->SetHandle(nullptr);
  if (FDC)
    DeleteDC(FDC);
  if (FHandle)
    DeleteObject(FHandle);
  FDC = nullptr;
  FHandle = nullptr;
  FBits = nullptr;
  // An empty buffer has no size: nothing may write through a stale width into no memory.
  FWidth = 0;
  FHeight = 0;
}

void TseBitmap::SetSize(int AWidth, int AHeight) {
  // Widen first: the absolute value of the smallest int does not fit an int.
  int64_t W = std::llabs(static_cast<int64_t>(AWidth));
  int64_t H = std::llabs(static_cast<int64_t>(AHeight));
  if (W == 0 || H == 0 || (W == FWidth && H == FHeight))
    return;

  ReleaseMemory();
  if (W > std::numeric_limits<LONG>::max() || H > std::numeric_limits<LONG>::max())
    throw Exception("Can't allocate the DIB handle");
  FBitmapInfo.bmiHeader.biWidth = static_cast<LONG>(W);
  FBitmapInfo.bmiHeader.biHeight = -static_cast<LONG>(H);

  void* Bits = nullptr;
  FHandle = CreateDIBSection(nullptr, &FBitmapInfo, DIB_RGB_COLORS, &Bits, nullptr, 0);
  FBits = static_cast<uint8_t*>(Bits);
  if (!FBits) {
    if (FHandle)
      DeleteObject(FHandle);
    FHandle = nullptr;
    throw Exception("Can't allocate the DIB handle");
  }
  FDC = CreateCompatibleDC(nullptr);
  if (!FDC) {
    DeleteObject(FHandle);
    FHandle = nullptr;
    FBits = nullptr;
    throw Exception("Can't create compatible DC");
  }
  if (!SelectObject(FDC, FHandle)) {
    DeleteDC(FDC);
    DeleteObject(FHandle);
    FDC = nullptr;
    FHandle = nullptr;
    FBits = nullptr;
    throw Exception("Can't select an object into DC");
  }
  if (FCanvas)
    FCanvas->SetHandle(FDC);
  FWidth = static_cast<int32_t>(W);
  FHeight = static_cast<int32_t>(H);
}

uint8_t* TseBitmap::GetPixelPtr(int X, int Y) const {
  return FBits + (static_cast<ptrdiff_t>(X) + static_cast<ptrdiff_t>(Y) * FWidth) * 4;
}

uint8_t* TseBitmap::GetScanLine(int Y) const {
  return FBits + static_cast<ptrdiff_t>(Y) * FWidth * 4;
}

void TseBitmap::CheckRGBA() {
  if (FWidth == 0 || FHeight == 0)
    return;
  uint8_t* P = FBits;
  const size_t Count = static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight);
  size_t I = 0;
#ifdef __SSE2__
  // Four pixels at a time: each byte limited by its pixel's alpha byte (which the limit keeps).
  for (; I + 4 <= Count; I += 4, P += 16) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    __m128i A = _mm_srli_epi32(V, 24);
    A = _mm_or_si128(A, _mm_slli_epi32(A, 8));
    A = _mm_or_si128(A, _mm_slli_epi32(A, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(P), _mm_min_epu8(V, A));
  }
#endif
  for (; I < Count; ++I, P += 4) {
    const uint8_t A = P[3];
    if (P[2] > A)
      P[2] = A;
    if (P[1] > A)
      P[1] = A;
    if (P[0] > A)
      P[0] = A;
  }
}

TCanvas* TseBitmap::Canvas() {
  if (!FCanvas)
    FCanvas = new TCanvas(FDC);
  return FCanvas;
}
