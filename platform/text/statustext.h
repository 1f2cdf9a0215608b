// A status line and a progress bar drawn onto a splash picture: 32-bit premultiplied BGRA pixels,
// the text shaped and rasterised by the system's own text machinery in greyscale coverage.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace StatusText {

struct TRgb {
  uint8_t R = 255, G = 255, B = 255;
  bool operator==(const TRgb&) const = default;
};
// "#RRGGBB" (hex digits in either case); false, Out untouched, for anything else.
bool ParseColor(const std::string& Text, TRgb* Out);

// A font as the user names it; an empty Family or a Points of 0 take the system's UI font's.
struct TFont {
  std::string Family;
  double Points = 0;
  bool operator==(const TFont&) const = default;
};
// "FAMILY SIZE", "FAMILY" or "SIZE" (points, above 0, at most 500); the error text, empty on success.
std::string ParseFont(const std::string& Text, TFont* Out);

struct TArea {
  int X = 0, Y = 0, W = 0, H = 0;
  bool operator==(const TArea&) const = default;
};

// Pixels drawn in place: bytes blue, green, red, alpha, colour premultiplied, rows top first.
struct TTarget {
  uint8_t* Bits = nullptr;
  int Width = 0, Height = 0;
  ptrdiff_t Stride = 0;
};

// An 8-bit coverage mask, rows top first.
struct TMask {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Alpha;
};

// Color over Target at coverage Mask, the mask centred in Area (left-aligned when wider), nothing
// outside Area or Target touched.
void ComposeMask(const TTarget& Target, const TArea& Area, const TMask& Mask, TRgb Color);

// The bar in Area: its leftmost Percent (0-100) of the width, whole columns rounded down, in Color;
// the rest a faint track of the same colour.
void DrawProgress(const TTarget& Target, const TArea& Area, int Percent, TRgb Color);

// Shapes and rasterises lines of text in one font; the system's text libraries are loaded at the
// first line, not before.
class TTextPainter {
public:
  // Dpi turns the font's points into pixels; 0 takes the screen's (on Linux the one fontconfig is
  // set to, else 96).
  TTextPainter(TFont Font, TRgb Color, int Dpi);
  ~TTextPainter();
  TTextPainter(const TTextPainter&) = delete;
  TTextPainter& operator=(const TTextPainter&) = delete;

  // Draws Utf8 (invalid sequences shown as U+FFFD) in one line centred in Area, cut with an
  // ellipsis to its width. False with Error set, nothing drawn, when no font can be had.
  bool Draw(const TTarget& Target, const TArea& Area, const std::string& Utf8, std::string* Error);
  // The line as a coverage mask no wider than MaxWidth; what Draw composes.
  bool Render(const std::string& Utf8, int MaxWidth, TMask* Out, std::string* Error);

  class TEngine;

private:
  TFont Font;
  TRgb Color;
  int Dpi;
  std::unique_ptr<TEngine> Engine;
  std::string EngineError; // why the engine could not be made, kept so it is tried once
};

// Code points of Utf8: each invalid or truncated sequence, surrogate or overlong form one U+FFFD,
// control characters a space; at most MaxCodePoints.
std::u32string DecodeUtf8(const std::string& Utf8, size_t MaxCodePoints);

} // namespace StatusText
