#include "libpng_oracle.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <stdexcept>
#include <string>

#include "libpng_read.h"

namespace {

// libpng reports errors by longjmp; the message is kept here and thrown once back in C++ code.
// The functions that call setjmp hold no C++ objects, so nothing is skipped by the jump.
thread_local char GError[256];

void Raise(png_structp Png, png_const_charp Msg) {
  std::snprintf(GError, sizeof(GError), "%s", Msg);
  png_longjmp(Png, 1);
}
void Ignore(png_structp, png_const_charp) {}

struct TWriteJob {
  const TRawPng* Image;
  png_colorp Colors;
  int ColorCount;
  png_bytepp Rows;
  std::vector<uint8_t>* Out;
};

void WriteData(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* Job = static_cast<TWriteJob*>(png_get_io_ptr(Png));
  Job->Out->insert(Job->Out->end(), Data, Data + Length);
}
void FlushData(png_structp) {}

bool RunWrite(png_structp Png, png_infop Info, TWriteJob* Job) {
  if (setjmp(png_jmpbuf(Png)))
    return false;
  const TRawPng& Image = *Job->Image;
  png_set_write_fn(Png, Job, WriteData, FlushData);
  png_set_IHDR(Png, Info, png_uint_32(Image.Width), png_uint_32(Image.Height), Image.BitDepth,
               Image.ColorType, Image.Interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (Job->ColorCount)
    png_set_PLTE(Png, Info, Job->Colors, Job->ColorCount);
  if (!Image.PaletteAlpha.empty())
    png_set_tRNS(Png, Info, Image.PaletteAlpha.data(), int(Image.PaletteAlpha.size()), nullptr);
  if (Image.HasKey) {
    png_color_16 Key{};
    Key.gray = Image.Key[0];
    Key.red = Image.Key[0];
    Key.green = Image.Key[1];
    Key.blue = Image.Key[2];
    png_set_tRNS(Png, Info, nullptr, 0, &Key);
  }
  if (Image.SrgbIntent >= 0)
    png_set_sRGB(Png, Info, Image.SrgbIntent);
  png_write_info(Png, Info);
  png_write_image(Png, Job->Rows);
  png_write_end(Png, Info);
  return true;
}

} // namespace

std::vector<uint8_t> LibpngWrite(const TRawPng& Image) {
  std::vector<uint8_t> Out;
  std::vector<png_color> Colors(Image.Palette.size() / 3);
  for (size_t I = 0; I < Colors.size(); ++I)
    Colors[I] = {Image.Palette[3 * I], Image.Palette[3 * I + 1], Image.Palette[3 * I + 2]};
  std::vector<png_bytep> Rows;
  for (const auto& R : Image.Rows)
    Rows.push_back(const_cast<png_bytep>(R.data()));
  TWriteJob Job{&Image, Colors.data(), int(Colors.size()), Rows.data(), &Out};
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Raise, Ignore);
  png_infop Info = png_create_info_struct(Png);
  bool Ok = RunWrite(Png, Info, &Job);
  png_destroy_write_struct(&Png, &Info);
  if (!Ok)
    throw std::runtime_error(GError);
  return Out;
}

TRgbaImage LibpngReadRgba(const std::vector<uint8_t>& File) {
  TLibpngRgba Read;
  if (!LibpngReadRgbaMemory(File.data(), File.size(), &Read))
    throw std::runtime_error(Read.Error);
  TRgbaImage Result;
  Result.Width = int(Read.Width);
  Result.Height = int(Read.Height);
  Result.SrgbIntent = Read.SrgbIntent;
  Result.Pixels.assign(Read.Rgba, Read.Rgba + size_t(Read.Width) * Read.Height * 4);
  std::free(Read.Rgba);
  return Result;
}
