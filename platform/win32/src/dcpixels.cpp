// Direct access to the memory of the DIB section a memory DC draws into.
#include <windows.h>

#include "backend.h"

namespace Platform {

bool DCPixels(HDC DC, TDCPixels* Out) {
  if (!DC || !Out)
    return false;
  HGDIOBJ Bitmap = GetCurrentObject(DC, OBJ_BITMAP);
  if (!Bitmap)
    return false;
  DIBSECTION Dib{};
  // Anything but a DIB section (a device-dependent bitmap, the stock 1x1) answers a BITMAP only.
  if (GetObjectW(Bitmap, sizeof Dib, &Dib) != static_cast<int>(sizeof Dib))
    return false;
  if (Dib.dsBm.bmBitsPixel != 32 || !Dib.dsBm.bmBits || Dib.dsBm.bmWidth <= 0 || Dib.dsBm.bmHeight <= 0)
    return false;
  const DWORD Compression = Dib.dsBmih.biCompression;
  const bool StandardMasks = Compression == BI_BITFIELDS && Dib.dsBitfields[0] == 0x00FF0000 &&
                             Dib.dsBitfields[1] == 0x0000FF00 && Dib.dsBitfields[2] == 0x000000FF;
  if (Compression != BI_RGB && !StandardMasks)
    return false;
  Out->Bits = static_cast<uint8_t*>(Dib.dsBm.bmBits);
  Out->Width = Dib.dsBm.bmWidth;
  Out->Height = Dib.dsBm.bmHeight;
  Out->Stride = Dib.dsBm.bmWidthBytes;
  // The header keeps the height's sign as the DIB was created with; BITMAP's is always positive.
  Out->TopDown = Dib.dsBmih.biHeight < 0;
  return true;
}

} // namespace Platform
