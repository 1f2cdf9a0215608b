// pngdump FILE OUT: decodes FILE with TPngImage and writes its pixels to OUT as R, G, B, A bytes,
// rows top first, so other decoders' output can be compared byte for byte.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "pngimage.h"

namespace {

const char* ModeName(TPngTransparencyMode Mode) {
  switch (Mode) {
  case ptmBit:
    return "bit";
  case ptmPartial:
    return "partial";
  default:
    return "none";
  }
}

} // namespace

int main(int Argc, char** Argv) {
  if (Argc != 3) {
    std::fprintf(stderr, "usage: pngdump FILE OUT\n");
    return 2;
  }
  try {
    std::ifstream In(Argv[1], std::ios::binary);
    if (!In) {
      std::fprintf(stderr, "cannot open %s\n", Argv[1]);
      return 1;
    }
    std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    TCustomMemoryStream Stream(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    TPngImage Png;
    Png.LoadFromStream(&Stream);
    const TPngHeader& H = Png.Header();
    std::vector<uint8_t> Out;
    Out.reserve(size_t(H.Width) * H.Height * 4);
    for (int Y = 0; Y < Png.Height(); ++Y)
      for (int X = 0; X < Png.Width(); ++X) {
        uint32_t C = Png.GetPixel(X, Y);
        Out.push_back(uint8_t(C));
        Out.push_back(uint8_t(C >> 8));
        Out.push_back(uint8_t(C >> 16));
        Out.push_back(Png.GetAlpha(X, Y));
      }
    std::ofstream File(Argv[2], std::ios::binary);
    File.write(reinterpret_cast<const char*>(Out.data()), static_cast<std::streamsize>(Out.size()));
    if (!File) {
      std::fprintf(stderr, "cannot write %s\n", Argv[2]);
      return 1;
    }
    std::printf("%ux%u colortype=%d bitdepth=%d interlace=%d transparency=%s\n", H.Width, H.Height,
                H.ColorType, H.BitDepth, H.InterlaceMethod, ModeName(Png.TransparencyMode()));
    return 0;
  } catch (const Exception& E) {
    std::fprintf(stderr, "%s\n", E.Message().c_str());
    return 1;
  }
}
