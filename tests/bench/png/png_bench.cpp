// TPngImage decoding against libpng reading the same file to 8-bit RGBA, on generated pictures:
// the splash-like 301x301 shape on a transparent background and a 2048x2048 photo-like picture,
// plain and interlaced. Run: png_bench --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "libpng_read.h"
#include "pngimage.h"

namespace {

std::vector<uint8_t> Save(const TPngImage& Png) {
  TMemoryStream S;
  Png.SaveToStream(&S);
  return S.Bytes();
}

// An opaque rounded shape with a soft colour gradient on a fully transparent background.
std::vector<uint8_t> MakeShape(int Interlace) {
  const int N = 301;
  TPngImage Png;
  Png.CreateBlank(COLOR_RGBALPHA, 8, N, N);
  for (int Y = 0; Y < N; ++Y) {
    uint8_t* Rgb = Png.Scanline(Y);
    uint8_t* A = Png.AlphaScanline(Y);
    for (int X = 0; X < N; ++X) {
      double Dx = (X - 150) / 130.0, Dy = (Y - 150) / 110.0;
      bool Inside = std::pow(std::fabs(Dx), 4) + std::pow(std::fabs(Dy), 4) <= 1.0;
      A[X] = Inside ? 255 : 0;
      Rgb[3 * X] = Inside ? uint8_t(40 + X / 2) : 0;
      Rgb[3 * X + 1] = Inside ? uint8_t(60 + Y / 3) : 0;
      Rgb[3 * X + 2] = Inside ? uint8_t(200 - (X + Y) / 6) : 0;
    }
  }
  Png.SetInterlaceMethod(Interlace);
  return Save(Png);
}

// Smooth gradients and waves plus a little noise: compresses and filters like a photograph.
std::vector<uint8_t> MakePhoto(int Interlace) {
  const int N = 2048;
  TPngImage Png;
  Png.CreateBlank(COLOR_RGBALPHA, 8, N, N);
  uint32_t Rng = 12345;
  auto Noise = [&]() {
    Rng ^= Rng << 13;
    Rng ^= Rng >> 17;
    Rng ^= Rng << 5;
    return int(Rng % 9) - 4;
  };
  auto Clamp = [](double V) { return uint8_t(V < 0 ? 0 : V > 255 ? 255 : V); };
  for (int Y = 0; Y < N; ++Y) {
    uint8_t* Rgb = Png.Scanline(Y);
    uint8_t* A = Png.AlphaScanline(Y);
    for (int X = 0; X < N; ++X) {
      double U = X / double(N), V = Y / double(N);
      Rgb[3 * X] = Clamp(128 + 90 * std::sin(6 * U + 2 * V) + Noise());
      Rgb[3 * X + 1] = Clamp(255 * V * (1 - U) + 40 * std::cos(9 * V) + Noise());
      Rgb[3 * X + 2] = Clamp(200 * U * V + 30 * std::sin(20 * U * V) + Noise());
      A[X] = Clamp(255 - 60 * U * U + Noise());
    }
  }
  Png.SetInterlaceMethod(Interlace);
  return Save(Png);
}

const std::vector<uint8_t>& Image(int Which) {
  static std::vector<uint8_t> Files[5];
  if (Files[Which].empty()) {
    switch (Which) {
    case 0:
      Files[0] = MakeShape(0);
      break;
    case 1:
      Files[1] = MakePhoto(0);
      break;
    case 2:
      Files[2] = MakePhoto(1);
      break;
    case 3:
      Files[3] = MakeShape(1);
      break;
    default: {
      std::ifstream In(SPLASH_PICTURE, std::ios::binary);
      Files[4].assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    }
  }
  return Files[Which];
}

const char* const Names[] = {"shape301", "photo2048", "photo2048_adam7", "shape301_adam7", "splash_png"};

void Ours(benchmark::State& State, int Which) {
  const std::vector<uint8_t>& File = Image(Which);
  if (File.empty()) {
    State.SkipWithError("picture not found");
    return;
  }
  int64_t Pixels = 0;
  for (auto _ : State) {
    // A new picture each time: both decoders write into freshly allocated memory.
    TPngImage Png;
    TCustomMemoryStream S(File.data(), int64_t(File.size()));
    Png.LoadFromStream(&S);
    benchmark::DoNotOptimize(Png.AlphaScanline(Png.Height() - 1));
    Pixels = int64_t(Png.Width()) * Png.Height();
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * Pixels * 4);
}

void Libpng(benchmark::State& State, int Which) {
  const std::vector<uint8_t>& File = Image(Which);
  if (File.empty()) {
    State.SkipWithError("picture not found");
    return;
  }
  size_t Bytes = 0;
  for (auto _ : State) {
    TLibpngRgba Read;
    if (!LibpngReadRgbaMemory(File.data(), File.size(), &Read)) {
      State.SkipWithError(Read.Error);
      return;
    }
    benchmark::DoNotOptimize(Read.Rgba);
    Bytes = size_t(Read.Width) * Read.Height * 4;
    std::free(Read.Rgba);
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Bytes));
}

int Register() {
  for (int Which = 0; Which < 5; ++Which) {
    benchmark::RegisterBenchmark((std::string("ours/") + Names[Which]).c_str(), Ours, Which)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("libpng/") + Names[Which]).c_str(), Libpng, Which)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}
const int Registered = Register();

} // namespace

BENCHMARK_MAIN();
