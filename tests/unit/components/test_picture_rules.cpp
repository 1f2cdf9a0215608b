#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "se_picture_rules.h"

namespace {

struct TRuleCase {
  const char* Name;
  std::function<void(TPngImage&)> Make;
  const char* Refusal; // nullptr: the picture is showable
};

void Blank(TPngImage& P, int ColorType, int W, int H) {
  P.CreateBlank(ColorType, 8, W, H);
}

// Clears every alpha, then gives pixel (X, Y) the alpha A.
void OnlyAlphaAt(TPngImage& P, int X, int Y, uint8_t A) {
  for (int Row = 0; Row < P.Height(); ++Row)
    std::fill_n(P.AlphaScanline(Row), P.Width(), 0);
  if (X >= 0)
    P.AlphaScanline(Y)[X] = A;
}

const TRuleCase Cases[] = {
    {"OpaqueRgba", [](TPngImage& P) { Blank(P, COLOR_RGBALPHA, 7, 5); }, nullptr},
    {"EveryAlphaZero",
     [](TPngImage& P) {
       Blank(P, COLOR_RGBALPHA, 7, 5);
       OnlyAlphaAt(P, -1, 0, 0);
     },
     "the picture (7x5 pixels) has no visible pixel"},
    {"GreyAlphaEveryAlphaZero",
     [](TPngImage& P) {
       Blank(P, COLOR_GRAYSCALEALPHA, 3, 3);
       OnlyAlphaAt(P, -1, 0, 0);
     },
     "has no visible pixel"},
    // The scan must reach the last pixel of the last row.
    {"OnlyTheLastPixelFaintlyVisible",
     [](TPngImage& P) {
       Blank(P, COLOR_RGBALPHA, 7, 5);
       OnlyAlphaAt(P, 6, 4, 1);
     },
     nullptr},
    {"RgbWithoutTransparency", [](TPngImage& P) { Blank(P, COLOR_RGB, 4, 4); }, nullptr},
    {"RgbAllOfItsTransparentColour",
     [](TPngImage& P) {
       Blank(P, COLOR_RGB, 4, 4);
       P.SetTransparentColor(0x000000);
     },
     "has no visible pixel"},
    {"RgbOnePixelOffItsTransparentColour",
     [](TPngImage& P) {
       Blank(P, COLOR_RGB, 4, 4);
       P.SetTransparentColor(0x000000);
       P.SetPixel(3, 3, 0x0000FF);
     },
     nullptr},
    {"PaletteWhoseOnlyColourIsTransparent",
     [](TPngImage& P) {
       P.CreateBlank(COLOR_PALETTE, 1, 9, 2);
       P.SetPaletteAlpha(0, 0);
     },
     "has no visible pixel"},
    {"PaletteOfTransparentColours",
     [](TPngImage& P) {
       P.CreateBlank(COLOR_PALETTE, 2, 9, 2);
       for (int I = 0; I < 4; ++I)
         P.SetPaletteAlpha(I, 0);
     },
     "has no visible pixel"},
    {"PaletteWithOneFaintEntryUsedOnce",
     [](TPngImage& P) {
       P.CreateBlank(COLOR_PALETTE, 2, 9, 2);
       for (int I = 0; I < 4; ++I)
         P.SetPaletteAlpha(I, I == 3 ? 1 : 0);
       P.SetPixel(8, 1, P.PaletteColor(3));
     },
     nullptr},
    {"LongestSideAllowed", [](TPngImage& P) { Blank(P, COLOR_RGB, MaxWindowSide, 1); }, nullptr},
    {"OnePixelTooWide", [](TPngImage& P) { Blank(P, COLOR_RGB, MaxWindowSide + 1, 20); },
     "the picture is 32767x20 pixels, too large for a window: its sides may be at most 32766 pixels"},
    {"OnePixelTooTall", [](TPngImage& P) { Blank(P, COLOR_RGB, 20, MaxWindowSide + 1); },
     "the picture is 20x32767 pixels"},
    // Beyond 16 bits: a window size taken modulo 65536 would look acceptable.
    {"WiderThanSixteenBits", [](TPngImage& P) { Blank(P, COLOR_RGBALPHA, 70000, 1); },
     "the picture is 70000x1 pixels, too large"},
    // Too large is said first: a huge transparent picture fails on its size, not after a scan.
    {"TooWideAndTransparent",
     [](TPngImage& P) {
       Blank(P, COLOR_RGBALPHA, 40000, 2);
       OnlyAlphaAt(P, -1, 0, 0);
     },
     "the picture is 40000x2 pixels, too large"},
    {"Empty", [](TPngImage&) {}, "the picture is empty"},
};

void PrintTo(const TRuleCase& Case, std::ostream* Out) {
  *Out << Case.Name;
}

class ShowablePicture : public ::testing::TestWithParam<TRuleCase> {};

TEST_P(ShowablePicture, RefusedWithItsReasonOrAccepted) {
  TPngImage P;
  GetParam().Make(P);
  if (!GetParam().Refusal) {
    EXPECT_NO_THROW(CheckShowablePicture(P));
    return;
  }
  try {
    CheckShowablePicture(P);
    ADD_FAILURE() << "accepted";
  } catch (const Exception& E) {
    EXPECT_NE(E.Message().find(GetParam().Refusal), std::string::npos) << E.Message();
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, ShowablePicture, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
