// The top layer of reading: one validator per chunk type and the rules of chunk order.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pngimage.h"

namespace png {

// Reads a whole PNG file from Data into Out; returns the bytes used (through IEND). Raises the
// error for the first fault found; Out is then partly filled and must be discarded.
size_t ReadPng(const uint8_t* Data, size_t Size, size_t PixelLimit, TPngPixels& Out);

} // namespace png
