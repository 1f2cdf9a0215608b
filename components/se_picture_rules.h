// The pictures a splash window can show; the same rules for the embedded picture, one given at run
// time and the build's check of the picture it embeds.
#pragma once
#include "pngimage.h"

// The longest side a splash window may have. X11 keeps window coordinates in 16 signed bits, and a
// window whose side reaches 32767 shows nothing there; a layered window on Windows has the same bound.
constexpr int MaxWindowSide = 32766;

// Raises Exception saying so when a picture of this size is too large for a window.
void CheckShowableSize(int Width, int Height);
// Raises Exception saying what is wrong when Picture is empty, has a side longer than MaxWindowSide,
// or has no pixel left visible once its transparency (alpha channel or tRNS) is applied. The
// picture-class limit on decoded size was already enforced when the picture was read.
void CheckShowablePicture(const TPngImage& Picture);
