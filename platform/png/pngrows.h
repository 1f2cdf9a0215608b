// Moves rows between the PNG layout (interleaved samples, as filtered) and the picture's planes.
// X0 and DX place the row's pixels, so the same code serves whole rows and interlace passes.
#pragma once
#include <cstdint>

#include "pngimage.h"

namespace png {

// Stores Count pixels of Src (PNG layout) at columns X0, X0+DX, ... of row Y.
void StoreRow(TPngPixels& P, const uint8_t* Src, uint32_t Y, uint32_t X0, uint32_t DX, uint32_t Count);
// Builds the PNG layout of the pixels at columns X0, X0+DX, ... of row Y into Dst.
void LoadRow(const TPngPixels& P, uint8_t* Dst, uint32_t Y, uint32_t X0, uint32_t DX, uint32_t Count);
// Row Y as R, G, B, A bytes, as TPngImage::GetPixel and GetAlpha give each pixel.
void RgbaRow(const TPngPixels& P, uint32_t Y, uint8_t* Out);

} // namespace png
