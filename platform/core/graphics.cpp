#include "graphics.h"

uint32_t ColorToRGB(TColor Color) {
  if ((static_cast<uint32_t>(Color) & 0xFF000000u) == 0xFF000000u) {
    switch (Color & 0xFF) {
    case 5:
      return 0xFFFFFF; // window
    case 8:
      return 0x000000; // window text
    case 15:
      return 0xF0F0F0; // button face
    default:
      return 0xC0C0C0;
    }
  }
  return static_cast<uint32_t>(Color) & 0x00FFFFFFu;
}

void TFont::Assign(TPersistent* Source) {
  if (auto* F = dynamic_cast<TFont*>(Source)) {
    FCharset = F->FCharset;
    FColor = F->FColor;
    FHeight = F->FHeight;
    FName = F->FName;
    FStyle = F->FStyle;
    return;
  }
  TPersistent::Assign(Source);
}
