// The five PNG row filters, both ways.
#pragma once
#include <cstddef>
#include <cstdint>

namespace png {

enum : int { FilterNone = 0, FilterSub = 1, FilterUp = 2, FilterAverage = 3, FilterPaeth = 4 };

// Undoes filter Type on Row in place. Prev is the previous row already unfiltered (zeros for the
// first row of a pass). False for a filter type that does not exist.
bool Unfilter(int Type, uint8_t* Row, const uint8_t* Prev, size_t Len, int Bpp);
// Writes Row filtered with Type into Out.
void FilterRow(int Type, const uint8_t* Row, const uint8_t* Prev, uint8_t* Out, size_t Len, int Bpp);
// The filter whose output has the smallest sum of absolute (signed) byte values, written to Out.
int FilterAdaptive(const uint8_t* Row, const uint8_t* Prev, uint8_t* Out, uint8_t* Scratch, size_t Len,
                   int Bpp);

} // namespace png
