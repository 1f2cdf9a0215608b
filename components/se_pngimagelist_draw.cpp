// Drawing the stored pictures, and the disabled look.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "graphics_bitmap.h"
#include "se_pngimagelist.h"

namespace {

// X + Extent, held at the largest int: past that nothing lies on any bitmap anyway.
int EndOf(int Start, int Extent) {
  return static_cast<int>(std::min<int64_t>(int64_t(Start) + Extent, INT_MAX));
}

// Grey and palette pictures have no alpha plane to scale: they become RGB with alpha, their
// colours kept, every pixel at opacity Level except the single transparent colour's, which are clear.
void RebuildWithAlpha(TsePngImage* Picture, uint8_t Level, bool HasKey, uint32_t Key) {
  TBitmap Blank;
  Blank.SetSize(Picture->Width(), Picture->Height());
  auto New = std::make_unique<TsePngImage>();
  New->SetMaxPixelBytes(Picture->MaxPixelBytes());
  New->Assign(&Blank);
  New->CreateAlpha();
  for (int Y = 0; Y < Picture->Height(); ++Y) {
    uint8_t* Alpha = New->AlphaScanline(Y);
    for (int X = 0; X < Picture->Width(); ++X) {
      const uint32_t Color = Picture->GetPixel(X, Y);
      New->SetPixel(X, Y, Color);
      Alpha[X] = HasKey && Color == Key ? 0 : Level;
    }
  }
  Picture->Assign(New.get());
}

} // namespace

void MakeDisabledImage(TsePngImage* Picture, uint8_t Level) {
  const bool HasKey = Picture->TransparencyMode() == ptmBit;
  const uint32_t Key = HasKey ? Picture->TransparentColor() : 0;
  switch (Picture->Header().ColorType) {
  case COLOR_GRAYSCALEALPHA:
  case COLOR_RGBALPHA:
    break;
  case COLOR_GRAYSCALE:
  case COLOR_PALETTE:
    RebuildWithAlpha(Picture, Level, HasKey, Key);
    return;
  case COLOR_RGB: {
    Picture->CreateAlpha();
    const int Now = Picture->Header().ColorType;
    if (Now != COLOR_GRAYSCALEALPHA && Now != COLOR_RGBALPHA)
      return;
    break;
  }
  default:
    return;
  }
  // a / 256 * (Level + 1) in floating point, rounded to nearest with ties to even (lrint in the
  // default rounding mode): at Level 127, 255 -> 128, 254 -> 127, 3 -> 2, 1 -> 0.
  const double Scale = Level + 1;
  for (int Y = 0; Y < Picture->Height(); ++Y) {
    uint8_t* Alpha = Picture->AlphaScanline(Y);
    for (int X = 0; X < Picture->Width(); ++X) {
      if (HasKey && Picture->GetPixel(X, Y) == Key)
        Alpha[X] = 0;
      else
        Alpha[X] = static_cast<uint8_t>(std::lrint(Alpha[X] / 256.0 * Scale));
    }
  }
}

void TsePngImageStorage::Draw(int Index, TCanvas* Canvas, int X, int Y, bool Enabled) {
  TsePngStorageImageItem* Item = FPngImages->Items(Index);
  // The rectangle needs the item, so the check for none comes first.
  if (!Item)
    return;
  const TRect Rect{X, Y, EndOf(X, Item->PngWidth()), EndOf(Y, Item->PngHeight())};
  if (Enabled) {
    Item->PngImage()->Draw(Canvas, Rect);
    return;
  }
  auto Copy = std::make_unique<TsePngImage>();
  Copy->Assign(Item->PngImage());
  MakeDisabledImage(Copy.get(), 127);
  Copy->Draw(Canvas, Rect);
}
