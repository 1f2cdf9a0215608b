// libpng as the reference the picture class is checked against: it writes test files from raw
// rows and reads files to plain 8-bit RGBA (the read that tests/support/libpng_read.h writes once).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TRawPng {
  int Width = 0, Height = 0, BitDepth = 8, ColorType = 2, Interlace = 0;
  std::vector<std::vector<uint8_t>> Rows; // PNG layout, no filter byte
  std::vector<uint8_t> Palette;           // RGB triples
  std::vector<uint8_t> PaletteAlpha;      // tRNS for colour type 3
  bool HasKey = false;
  uint16_t Key[3] = {}; // grey in Key[0]
  int SrgbIntent = -1;  // >= 0 writes an sRGB chunk
};

std::vector<uint8_t> LibpngWrite(const TRawPng& Image);

struct TRgbaImage {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels; // R, G, B, A per pixel, rows top first
  int SrgbIntent = -1;         // the sRGB chunk's intent, -1 without one
};

// Expands palette and low depths, keeps the high byte of 16-bit samples, turns tRNS into alpha.
// Raises std::runtime_error with libpng's message when it refuses the file.
TRgbaImage LibpngReadRgba(const std::vector<uint8_t>& File);
