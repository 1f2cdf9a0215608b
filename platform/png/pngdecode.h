// The middle layer of reading: inflates the IDAT stream and unfilters it into the planes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pngimage.h"

namespace png {

// Hands the decoder the data of consecutive IDAT chunks.
class TIdatSource {
public:
  virtual ~TIdatSource() = default;
  // The next IDAT chunk's data; false when the next chunk is not an IDAT.
  virtual bool NextIdat(const uint8_t*& Data, uint32_t& Length) = 0;
  // Called when the image needs more data than the IDAT run holds, before the too-little error,
  // so the source can report a more precise cause (a later IDAT, a truncated file).
  virtual void RanOut() {}
};

// Decodes the image data into P's planes (already allocated for P.Header).
void DecodeImageData(TPngPixels& P, TIdatSource& Source);

// The zlib stream's Adler-32 checksum of N bytes at P, continuing from Adler (1 to start).
uint32_t Adler32(uint32_t Adler, const uint8_t* P, size_t N);

} // namespace png
