// Writes a picture as a PNG file.
#pragma once
#include "classes.h"
#include "pngimage.h"

namespace png {

void WritePng(const TPngPixels& P, TStream* Stream);

} // namespace png
