// Colours and fonts as forms describe them.
#pragma once
#include <cstdint>
#include <string>

#include "classes.h"

using TColor = int32_t;

// System colours are flagged by the top bit and resolved at use.
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u);
constexpr TColor clWindow = static_cast<TColor>(0xFF000005u);
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The 0x00BBGGRR value of a colour, system colours resolved to their usual defaults.
uint32_t ColorToRGB(TColor Color);

enum TFontStyle : uint32_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint32_t;

class TFont : public TPersistent {
  SPLASH_CLASS(TFont)
public:
  int Charset() const { return FCharset; }
  void SetCharset(int Value) { FCharset = Value; }
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  int Height() const { return FHeight; }
  void SetHeight(int Value) { FHeight = Value; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value) { FStyle = Value; }
  void Assign(TPersistent* Source) override;

private:
  int FCharset = 1; // DEFAULT_CHARSET
  TColor FColor = clWindowText;
  int FHeight = -11;
  std::string FName = "MS Sans Serif";
  TFontStyles FStyle = 0;
};
