// Direct access to the memory of the DIB section a memory DC draws into.
#include "backend.h"
#include "gdi.h"

namespace Platform {

bool DCPixels(HDC DC, TDCPixels* Out) {
  if (!DC || !Out)
    return false;
  HDC__* Dc = WinApi::FindDC(DC);
  // The stock bitmap stands for Windows' 1x1 monochrome one: not a 32-bit DIB.
  if (!Dc || !Dc->Selected || Dc->Selected->Stock)
    return false;
  HBITMAP__* B = Dc->Selected;
  Out->Bits = reinterpret_cast<uint8_t*>(B->Bits());
  Out->Width = B->Width;
  Out->Height = B->Height;
  Out->Stride = static_cast<ptrdiff_t>(B->Width) * 4;
  Out->TopDown = B->TopDown;
  return true;
}

} // namespace Platform
