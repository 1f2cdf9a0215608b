// Direct access to the memory of the DIB section a memory DC draws into.
#include <windows.h>

#include <cstring>

#include "backend.h"

namespace {

// Whether the first row in memory is the top row. GetObject does not say: the DIBSECTION's
// header gives the height without the sign it was created with (Wine and Windows alike). So
// ask GDI: mark the first and last rows' first pixels differently, read device pixel (0, 0)
// back through the DC, and put both pixels back. Falls back to the header's sign if GDI cannot
// read the pixel (say, a clip region without it).
bool FirstRowIsTop(HDC DC, const DIBSECTION& Dib) {
  if (Dib.dsBm.bmHeight < 2)
    return true;
  uint8_t* First = static_cast<uint8_t*>(Dib.dsBm.bmBits);
  uint8_t* Last = First + static_cast<ptrdiff_t>(Dib.dsBm.bmHeight - 1) * Dib.dsBm.bmWidthBytes;
  uint8_t SavedFirst[4], SavedLast[4];
  std::memcpy(SavedFirst, First, 4);
  std::memcpy(SavedLast, Last, 4);
  GdiFlush();
  std::memset(First, 0x00, 3);
  std::memset(Last, 0xFF, 3);
  POINT Origin{0, 0};
  DPtoLP(DC, &Origin, 1);
  const COLORREF Seen = GetPixel(DC, Origin.x, Origin.y);
  GdiFlush();
  std::memcpy(First, SavedFirst, 4);
  std::memcpy(Last, SavedLast, 4);
  if (Seen == RGB(0, 0, 0))
    return true;
  if (Seen == RGB(255, 255, 255))
    return false;
  return Dib.dsBmih.biHeight < 0;
}

} // namespace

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
  Out->TopDown = FirstRowIsTop(DC, Dib);
  return true;
}

} // namespace Platform
