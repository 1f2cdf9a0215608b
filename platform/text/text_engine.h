// What each system's text machinery gives the painter: a line's width and its coverage.
#pragma once
#include <memory>
#include <string>

#include "statustext.h"

class StatusText::TTextPainter::TEngine {
public:
  virtual ~TEngine() = default;
  // The width in pixels the line takes.
  virtual int Measure(const std::u32string& Text) = 0;
  // The line's coverage: as wide as Measure says, as high as the font's line.
  virtual void Rasterise(const std::u32string& Text, TMask* Out) = 0;
};

namespace StatusText {
// The font resolved to the system's, at Dpi; null with Error set when none can be had.
std::unique_ptr<TTextPainter::TEngine> CreateTextEngine(const TFont& Font, int Dpi, std::string* Error);
} // namespace StatusText
