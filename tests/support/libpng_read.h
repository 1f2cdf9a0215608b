/* libpng's usual full-picture read to 8-bit RGBA, written once for the test oracle, the decoding
 * benchmarks and the C reference programs (so it is C, and links only libpng). */
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  uint32_t Width, Height;
  int SrgbIntent;      /* the sRGB chunk's rendering intent, -1 without one */
  unsigned char* Rgba; /* R, G, B, A per pixel, rows top first, unzeroed; free() it */
  char Error[160];     /* libpng's message when the read failed */
} TLibpngRgba;

/* Palette and low depths expanded, 16-bit samples cut to their high byte, grey made RGB, tRNS
 * made alpha, Adam7 undone. 1 on success; 0 with Out->Error set and Out->Rgba NULL on failure. */
int LibpngReadRgbaMemory(const void* Data, size_t Size, TLibpngRgba* Out);
int LibpngReadRgbaFile(FILE* File, TLibpngRgba* Out);

#ifdef __cplusplus
}
#endif
