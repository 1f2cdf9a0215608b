// zlib's stream functions, for what the program seldom does: read a picture whose data cannot be
// inflated in one piece (damaged, or too large to hold) and write one. On Linux zlib is opened at
// the first such use, so that a program showing its picture loads no zlib; on Windows it is in
// the executable.
#pragma once
#include <zlib.h>

namespace png {

struct TZlib {
  decltype(&::inflateInit_) InflateInit;
  decltype(&::inflateValidate) InflateValidate;
  decltype(&::inflate) Inflate;
  decltype(&::inflateEnd) InflateEnd;
  decltype(&::deflateInit_) DeflateInit;
  decltype(&::deflate) Deflate;
  decltype(&::deflateEnd) DeflateEnd;
};

// zlib; when it cannot be loaded, calls Raise with the reason (Raise throws).
const TZlib& Zlib(void (*Raise)(const char* Why));

} // namespace png
