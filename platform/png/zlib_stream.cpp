#include "zlib_stream.h"

#ifndef _WIN32
#include <dlfcn.h>

#include <cstdlib>
#include <string>
#endif

namespace png {

#ifdef _WIN32

const TZlib& Zlib(void (*)(const char*)) {
  static const TZlib Z{&inflateInit_, &inflateValidate, &inflate,   &inflateEnd,
                       &deflateInit_, &deflate,         &deflateEnd};
  return Z;
}

#else

namespace {

template <class F> bool Take(void* Lib, const char* Name, F& Function) {
  Function = reinterpret_cast<F>(dlsym(Lib, Name));
  return Function != nullptr;
}

} // namespace

const TZlib& Zlib(void (*Raise)(const char*)) {
  // Opened once, kept for the process's life.
  static std::string Failure;
  static const TZlib* const Loaded = []() -> const TZlib* {
    void* Lib = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!Lib) {
      const char* E = dlerror();
      Failure = E ? E : "libz.so.1 cannot be loaded";
      return nullptr;
    }
    static TZlib Z;
    if (Take(Lib, "inflateInit_", Z.InflateInit) && Take(Lib, "inflateValidate", Z.InflateValidate) &&
        Take(Lib, "inflate", Z.Inflate) && Take(Lib, "inflateEnd", Z.InflateEnd) &&
        Take(Lib, "deflateInit_", Z.DeflateInit) && Take(Lib, "deflate", Z.Deflate) &&
        Take(Lib, "deflateEnd", Z.DeflateEnd))
      return &Z;
    Failure = "libz.so.1 lacks a function this program calls";
    return nullptr;
  }();
  if (!Loaded) {
    Raise(Failure.c_str());
    std::abort(); // Raise throws
  }
  return *Loaded;
}

#endif

} // namespace png
