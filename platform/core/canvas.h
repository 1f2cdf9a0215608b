// A drawing surface bound to a device context.
#pragma once
#include <cstdint>
#include <functional>

#include "backend.h"
#include "classes.h"

using TRect = Platform::TRect;

// A drawing or picture operation that cannot be done (no bitmap to draw on, a row out of range).
class EInvalidGraphicOperation : public Exception {
public:
  using Exception::Exception;
};

// Draws into the memory of the 32-bit DIB section selected into its device context. Bound to
// anything else (no context, no bitmap, another depth), every pixel operation raises
// EInvalidGraphicOperation. The bitmap is looked up on each call, so selecting another bitmap
// into the context or rebinding the canvas takes effect at once.
class TCanvas : public TPersistent {
  SPLASH_CLASS(TCanvas)
public:
  TCanvas() = default;
  explicit TCanvas(HDC DC) : FHandle(DC) {}
  HDC Handle() const { return FHandle; }
  // Binds the canvas to another device context (nullptr detaches it).
  void SetHandle(HDC DC) { FHandle = DC; }

  // The bitmap's bounds: (0, 0, width, height).
  TRect ClipRect() const;
  // Pixels[X, Y] as 0x00BBGGRR. Outside the bitmap, reads give 0xFFFFFFFF (as GetPixel's
  // CLR_INVALID) and writes do nothing; a write makes the pixel opaque.
  uint32_t Pixels(int X, int Y) const;
  void SetPixels(int X, int Y, uint32_t Color);

  // Blends a block of Width x Height straight-alpha pixels (bytes R, G, B, A each) onto the bitmap,
  // its top-left corner at (X, Y); Row(I) gives row I of the block. Source over an opaque
  // destination: each colour channel becomes (s*a + d*(255-a) + 127) / 255, which rounds to
  // nearest (255 is odd, so there are no ties), and the alpha becomes 255. A source alpha of 0
  // leaves the destination pixel, alpha included, as it was. Pixels outside the bitmap are
  // skipped, and rows outside it are not asked for.
  void Blend(int X, int Y, int Width, int Height, const std::function<const uint8_t*(int Row)>& Row);

private:
  Platform::TDCPixels Surface() const;

  HDC FHandle = nullptr;
};
