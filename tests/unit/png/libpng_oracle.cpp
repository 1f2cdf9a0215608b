#include "libpng_oracle.h"

#include <csetjmp>
#include <cstring>
#include <png.h>
#include <stdexcept>
#include <string>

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

struct TReadJob {
  const std::vector<uint8_t>* In;
  size_t Pos;
  TRgbaImage* Result;
  std::vector<png_bytep>* Rows;
};

void ReadData(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* Job = static_cast<TReadJob*>(png_get_io_ptr(Png));
  if (Job->In->size() - Job->Pos < Length)
    png_error(Png, "read past end");
  std::memcpy(Data, Job->In->data() + Job->Pos, Length);
  Job->Pos += Length;
}

// Reads up to the pixels; the caller sizes the buffers between the two halves.
bool RunReadInfo(png_structp Png, png_infop Info, TReadJob* Job) {
  if (setjmp(png_jmpbuf(Png)))
    return false;
  png_set_read_fn(Png, Job, ReadData);
  png_read_info(Png, Info);
  int Intent = 0;
  if (png_get_sRGB(Png, Info, &Intent))
    Job->Result->SrgbIntent = Intent;
  png_set_expand(Png);
  png_set_strip_16(Png);
  png_set_gray_to_rgb(Png);
  png_set_add_alpha(Png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  Job->Result->Width = int(png_get_image_width(Png, Info));
  Job->Result->Height = int(png_get_image_height(Png, Info));
  if (png_get_rowbytes(Png, Info) != size_t(Job->Result->Width) * 4)
    png_error(Png, "not RGBA after transforms");
  return true;
}

bool RunReadRows(png_structp Png, TReadJob* Job) {
  if (setjmp(png_jmpbuf(Png)))
    return false;
  png_read_image(Png, Job->Rows->data());
  png_read_end(Png, nullptr);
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
  TRgbaImage Result;
  std::vector<png_bytep> Rows;
  TReadJob Job{&File, 0, &Result, &Rows};
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Raise, Ignore);
  png_infop Info = png_create_info_struct(Png);
  bool Ok = RunReadInfo(Png, Info, &Job);
  if (Ok) {
    Result.Pixels.resize(size_t(Result.Width) * size_t(Result.Height) * 4);
    for (int Y = 0; Y < Result.Height; ++Y)
      Rows.push_back(Result.Pixels.data() + size_t(Y) * Result.Width * 4);
    Ok = RunReadRows(Png, &Job);
  }
  png_destroy_read_struct(&Png, &Info, nullptr);
  if (!Ok)
    throw std::runtime_error(GError);
  return Result;
}
