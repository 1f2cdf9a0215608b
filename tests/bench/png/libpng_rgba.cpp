// libpng's usual full-picture read to 8-bit RGBA, for the benchmarks.
#include "libpng_rgba.h"

#include <csetjmp>
#include <cstring>
#include <png.h>

namespace {
struct TSource {
  const uint8_t* Data;
  size_t Size, Pos;
};

void ReadFn(png_structp Png, png_bytep Out, png_size_t Length) {
  auto* S = static_cast<TSource*>(png_get_io_ptr(Png));
  if (S->Size - S->Pos < Length)
    png_error(Png, "end of data");
  std::memcpy(Out, S->Data + S->Pos, Length);
  S->Pos += Length;
}

} // namespace

bool LibpngDecode(const std::vector<uint8_t>& File, std::unique_ptr<uint8_t[]>& Rgba, size_t& Bytes) {
  TSource Src{File.data(), File.size(), 0};
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = png_create_info_struct(Png);
  if (setjmp(png_jmpbuf(Png))) {
    png_destroy_read_struct(&Png, &Info, nullptr);
    return false;
  }
  png_set_read_fn(Png, &Src, ReadFn);
  png_read_info(Png, Info);
  png_set_expand(Png);
  png_set_strip_16(Png);
  png_set_gray_to_rgb(Png);
  png_set_add_alpha(Png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  size_t W = png_get_image_width(Png, Info), H = png_get_image_height(Png, Info);
  Bytes = W * H * 4;
  Rgba = std::make_unique_for_overwrite<uint8_t[]>(Bytes);
  std::vector<png_bytep> Rows(H);
  for (size_t Y = 0; Y < H; ++Y)
    Rows[Y] = Rgba.get() + Y * W * 4;
  png_read_image(Png, Rows.data());
  png_read_end(Png, nullptr);
  png_destroy_read_struct(&Png, &Info, nullptr);
  return true;
}
