// Decoding real pictures: TPngImage, to the file's own format and to 8-bit RGBA, against libpng,
// libspng and stb_image, the three reading to 8-bit RGBA. Each round decodes every file once with every
// decoder, in an order that rotates from round to round, so that all of them see the same machine load; the
// table gives the minimum and the median per file and decoder, and the ratio of each decoder's median to
// ours. TPngImage's pixels must equal libpng's on every file: a difference ends the run with status 1.
//   png_corpus [-n ROUNDS] [--only DECODER] [--adam7 FILE] [--grey FILE] FILE...
// --adam7 and --grey add re-encodings of FILE made here: Adam7 interlaced, and 8-bit grey.
// --only NAME times that decoder alone, for a profiler.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <iterator>
#include <memory>
#include <spng.h>
#include <stb_image.h>
#include <string>
#include <vector>

#include "libpng_read.h"
#include "pngimage.h"

namespace {

using TBytes = std::vector<uint8_t>;

struct TFile {
  std::string Name;
  TBytes Data;
};

TBytes ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In)
    throw std::runtime_error("cannot open " + Path);
  return TBytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The last three parts of the path: packages name their pictures alike (background.png,
// grub/grub-16x9.png), the folders above tell them apart.
std::string ShortName(const std::string& Path) {
  size_t Start = Path.size();
  for (int Parts = 0; Parts < 3 && Start != std::string::npos && Start > 0; ++Parts)
    Start = Path.find_last_of('/', Start - 1);
  return Start == std::string::npos ? Path : Path.substr(Start + 1);
}

void Load(TPngImage& Png, const TBytes& File) {
  TCustomMemoryStream S(File.data(), int64_t(File.size()));
  Png.LoadFromStream(&S);
}

TBytes Save(const TPngImage& Png) {
  TMemoryStream S;
  Png.SaveToStream(&S);
  return S.Bytes();
}

TBytes Adam7(const TBytes& File) {
  TPngImage Png;
  Load(Png, File);
  Png.SetInterlaceMethod(1);
  return Save(Png);
}

// The picture's luma as an 8-bit grey picture.
TBytes Grey(const TBytes& File) {
  TPngImage Src, Png;
  Load(Src, File);
  Png.CreateBlank(COLOR_GRAYSCALE, 8, Src.Width(), Src.Height());
  for (int Y = 0; Y < Src.Height(); ++Y) {
    uint8_t* Row = Png.Scanline(Y);
    for (int X = 0; X < Src.Width(); ++X) {
      uint32_t C = Src.GetPixel(X, Y);
      Row[X] = uint8_t(((C & 0xFF) * 299 + ((C >> 8) & 0xFF) * 587 + ((C >> 16) & 0xFF) * 114 + 500) / 1000);
    }
  }
  return Save(Png);
}

// Each decoder gives the picture as 8-bit RGBA rows, in memory it allocates without zeroing.
bool Libpng(const TBytes& File, TBytes* Out) {
  TLibpngRgba Read;
  if (!LibpngReadRgbaMemory(File.data(), File.size(), &Read))
    return false;
  if (Out)
    Out->assign(Read.Rgba, Read.Rgba + size_t(Read.Width) * Read.Height * 4);
  std::free(Read.Rgba);
  return true;
}

bool Spng(const TBytes& File, TBytes*) {
  spng_ctx* Ctx = spng_ctx_new(0);
  size_t Size = 0;
  bool Ok = Ctx && spng_set_png_buffer(Ctx, File.data(), File.size()) == 0 &&
            spng_decoded_image_size(Ctx, SPNG_FMT_RGBA8, &Size) == 0;
  if (Ok) {
    auto Rgba = std::make_unique_for_overwrite<uint8_t[]>(Size);
    Ok = spng_decode_image(Ctx, Rgba.get(), Size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
  }
  spng_ctx_free(Ctx);
  return Ok;
}

bool Stb(const TBytes& File, TBytes*) {
  int W, H, N;
  stbi_uc* Rgba = stbi_load_from_memory(File.data(), int(File.size()), &W, &H, &N, 4);
  stbi_image_free(Rgba);
  return Rgba != nullptr;
}

// TPngImage keeps the file's own format; this RGBA form, pixel by pixel, is made only for the
// comparison.
bool Ours(const TBytes& File, TBytes* Out) {
  TPngImage Png;
  Load(Png, File);
  if (Out) {
    Out->resize(size_t(Png.Width()) * Png.Height() * 4);
    uint8_t* P = Out->data();
    for (int Y = 0; Y < Png.Height(); ++Y)
      for (int X = 0; X < Png.Width(); ++X, P += 4) {
        uint32_t C = Png.GetPixel(X, Y);
        P[0] = uint8_t(C);
        P[1] = uint8_t(C >> 8);
        P[2] = uint8_t(C >> 16);
        P[3] = Png.GetAlpha(X, Y);
      }
  }
  return true;
}

// Ours to 8-bit RGBA, what the other three make: the file's format, then every row converted.
bool OursRgba(const TBytes& File, TBytes* Out) {
  TPngImage Png;
  Load(Png, File);
  size_t Row = size_t(Png.Width()) * 4, Bytes = Row * size_t(Png.Height());
  auto Rgba = std::make_unique_for_overwrite<uint8_t[]>(Bytes);
  for (int Y = 0; Y < Png.Height(); ++Y)
    Png.GetRgbaRow(Y, Rgba.get() + Row * size_t(Y));
  if (Out)
    Out->assign(Rgba.get(), Rgba.get() + Bytes);
  return true;
}

struct TDecoder {
  const char* Name;
  bool (*Decode)(const TBytes&, TBytes*);
};
// Ours first in its two forms: the others are measured against both.
const TDecoder Decoders[] = {
    {"ours", Ours}, {"ours_rgba", OursRgba}, {"libpng", Libpng}, {"libspng", Spng}, {"stb_image", Stb}};
constexpr int DecoderCount = int(std::size(Decoders));
constexpr int OurForms = 2;

std::string Describe(const TBytes& File) {
  TPngImage Png;
  Load(Png, File);
  const TPngHeader& H = Png.Header();
  static const char* const Types[] = {"grey", "?", "RGB", "palette", "grey+alpha", "?", "RGBA"};
  char Text[96];
  std::snprintf(Text, sizeof(Text), "%ux%u %s %d-bit%s", H.Width, H.Height, Types[H.ColorType], H.BitDepth,
                H.InterlaceMethod ? " Adam7" : "");
  return Text;
}

} // namespace

int main(int Argc, char** Argv) {
#if defined(__GLIBC__)
  // Every decoder's memory from a heap that keeps what is freed: otherwise whichever decoder
  // happens to free last gives the pages back and the next one pays the kernel to zero them
  // again, a cost of the allocator's thresholds that moved ours_rgba from a third to one and a
  // half times stb_image's time on a 1920x1080 picture.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  int Rounds = 15;
  std::string Only;
  std::vector<TFile> Files;
  try {
    for (int I = 1; I < Argc; ++I) {
      std::string Arg = Argv[I];
      if (Arg == "-n" && I + 1 < Argc) {
        Rounds = std::max(1, std::atoi(Argv[++I]));
      } else if (Arg == "--only" && I + 1 < Argc) {
        Only = Argv[++I];
      } else if ((Arg == "--adam7" || Arg == "--grey") && I + 1 < Argc) {
        std::string Path = Argv[++I];
        TBytes Data = ReadFile(Path);
        Files.push_back({ShortName(Path) + (Arg == "--adam7" ? " (Adam7)" : " (grey)"),
                         Arg == "--adam7" ? Adam7(Data) : Grey(Data)});
      } else {
        Files.push_back({ShortName(Arg), ReadFile(Arg)});
      }
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "png_corpus: %s\n", E.what());
    return 2;
  }
  if (Files.empty()) {
    std::fprintf(stderr,
                 "usage: png_corpus [-n ROUNDS] [--only DECODER] [--adam7 FILE] [--grey FILE] FILE...\n");
    return 2;
  }

  std::vector<bool> Same;
  std::vector<std::string> Kinds;
  for (const TFile& F : Files) {
    TBytes Mine, MineRgba, Theirs;
    try {
      Ours(F.Data, &Mine);
      OursRgba(F.Data, &MineRgba);
      Kinds.push_back(Describe(F.Data));
    } catch (const std::exception& E) {
      std::fprintf(stderr, "png_corpus: %s: %s\n", F.Name.c_str(), E.what());
      return 2;
    }
    for (const TDecoder& D : Decoders)
      if (!D.Decode(F.Data, nullptr)) {
        std::fprintf(stderr, "png_corpus: %s cannot read %s\n", D.Name, F.Name.c_str());
        return 2;
      }
    Libpng(F.Data, &Theirs);
    Same.push_back(Mine == Theirs && MineRgba == Theirs);
    for (const TBytes* Ours : {&Mine, &MineRgba})
      if (*Ours != Theirs) {
        size_t At = size_t(std::mismatch(Ours->begin(), Ours->end(), Theirs.begin(), Theirs.end()).first -
                           Ours->begin());
        std::printf("MISMATCH %s: our %s pixels differ from libpng's (first at byte %zu of %zu)\n",
                    F.Name.c_str(), Ours == &Mine ? "per-pixel" : "row-converted", At, Ours->size());
      }
  }

  // Times[file][decoder][round], in milliseconds.
  std::vector<std::vector<std::vector<double>>> Times(
      Files.size(), std::vector<std::vector<double>>(DecoderCount, std::vector<double>(size_t(Rounds))));
  for (int R = 0; R < Rounds; ++R)
    for (size_t F = 0; F < Files.size(); ++F)
      for (int K = 0; K < DecoderCount; ++K) {
        int D = (K + R) % DecoderCount;
        if (!Only.empty() && Only != Decoders[D].Name)
          continue;
        auto Start = std::chrono::steady_clock::now();
        Decoders[D].Decode(Files[F].Data, nullptr);
        std::chrono::duration<double, std::milli> Took = std::chrono::steady_clock::now() - Start;
        Times[F][size_t(D)][size_t(R)] = Took.count();
      }

  std::printf(
      "%d rounds, each file decoded once per decoder per round, interleaved; times in ms (min / median),\n"
      "ratio = the decoder's median / ours (above 1: ours is faster): first against ours to the file's\n"
      "own format, then against ours to 8-bit RGBA (ours_rgba), which is what the others make\n\n",
      Rounds);
  std::printf("%-52s %-26s", "file", "format");
  for (const TDecoder& D : Decoders)
    std::printf(" %18s", D.Name);
  std::printf("  %-6s %-6s %-6s  %-6s %-6s %-6s  pixels\n", "libpng", "spng", "stb", "libpng", "spng", "stb");
  for (size_t F = 0; F < Files.size(); ++F) {
    double Median[DecoderCount];
    std::printf("%-52s %-26s", Files[F].Name.c_str(), Kinds[F].c_str());
    for (int D = 0; D < DecoderCount; ++D) {
      std::vector<double>& T = Times[F][size_t(D)];
      std::sort(T.begin(), T.end());
      Median[D] = T[T.size() / 2];
      char Cell[32];
      std::snprintf(Cell, sizeof(Cell), "%.2f / %.2f", T.front(), Median[D]);
      std::printf(" %18s", Cell);
    }
    for (int Form = 0; Form < OurForms; ++Form)
      for (int D = OurForms; D < DecoderCount; ++D)
        std::printf("%s%-6.2f", D == OurForms ? "  " : " ", Median[D] / Median[Form]);
    std::printf("  %s\n", Same[F] ? "equal" : "DIFFERENT");
  }
  bool Equal = std::find(Same.begin(), Same.end(), false) == Same.end();
  if (!Equal)
    std::printf("\nour pixels differ from libpng's on some file (see above)\n");
  return Equal ? 0 : 1;
}
