#include "libpng_read.h"

#include <png.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  const unsigned char* Data;
  size_t Size, Pos;
} TSource;

static void ReadMemory(png_structp Png, png_bytep Out, size_t Length) {
  TSource* S = (TSource*)png_get_io_ptr(Png);
  if (S->Size - S->Pos < Length)
    png_error(Png, "read past the end of the data");
  memcpy(Out, S->Data + S->Pos, Length);
  S->Pos += Length;
}

/* libpng's message is kept in the result, and its warnings are not ours to print. */
static void Fail(png_structp Png, png_const_charp Message) {
  TLibpngRgba* Out = (TLibpngRgba*)png_get_error_ptr(Png);
  snprintf(Out->Error, sizeof Out->Error, "%s", Message);
  png_longjmp(Png, 1);
}
static void Warn(png_structp Png, png_const_charp Message) {
  (void)Png;
  (void)Message;
}

/* Rows is filled here, so the jump back from an error skips nothing that needs freeing but it. */
static int Read(png_structp Png, png_infop Info, TLibpngRgba* Out, png_bytep* volatile* Rows) {
  if (setjmp(png_jmpbuf(Png)))
    return 0;
  png_read_info(Png, Info);
  int Intent = 0;
  if (png_get_sRGB(Png, Info, &Intent))
    Out->SrgbIntent = Intent;
  png_set_expand(Png);
  png_set_strip_16(Png);
  png_set_gray_to_rgb(Png);
  png_set_add_alpha(Png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
  Out->Width = png_get_image_width(Png, Info);
  Out->Height = png_get_image_height(Png, Info);
  const size_t Stride = (size_t)Out->Width * 4;
  if (png_get_rowbytes(Png, Info) != Stride)
    png_error(Png, "not RGBA after the transforms");
  Out->Rgba = (unsigned char*)malloc(Stride * Out->Height);
  *Rows = (png_bytep*)malloc(sizeof(png_bytep) * Out->Height);
  if (!Out->Rgba || !*Rows)
    png_error(Png, "out of memory");
  for (uint32_t Y = 0; Y < Out->Height; ++Y)
    (*Rows)[Y] = Out->Rgba + Stride * Y;
  png_read_image(Png, *Rows);
  png_read_end(Png, NULL);
  return 1;
}

static int ReadWith(TLibpngRgba* Out, TSource* Memory, FILE* File) {
  memset(Out, 0, sizeof *Out);
  Out->SrgbIntent = -1;
  png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, Out, Fail, Warn);
  png_infop Info = Png ? png_create_info_struct(Png) : NULL;
  if (!Info) {
    png_destroy_read_struct(&Png, NULL, NULL);
    snprintf(Out->Error, sizeof Out->Error, "libpng could not start");
    return 0;
  }
  if (Memory)
    png_set_read_fn(Png, Memory, ReadMemory);
  else
    png_init_io(Png, File);
  png_bytep* volatile Rows = NULL;
  int Ok = Read(Png, Info, Out, &Rows);
  png_destroy_read_struct(&Png, &Info, NULL);
  free(Rows);
  if (!Ok) {
    free(Out->Rgba);
    Out->Rgba = NULL;
  }
  return Ok;
}

int LibpngReadRgbaMemory(const void* Data, size_t Size, TLibpngRgba* Out) {
  TSource Source = {(const unsigned char*)Data, Size, 0};
  return ReadWith(Out, &Source, NULL);
}

int LibpngReadRgbaFile(FILE* File, TLibpngRgba* Out) {
  return ReadWith(Out, NULL, File);
}
