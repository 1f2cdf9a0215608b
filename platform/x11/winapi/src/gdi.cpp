#include "gdi.h"
#include "sysutils.h"

#include <climits>

#include "handles.h"

namespace WinApi {
namespace {

struct TGdi {
  THandles<HBITMAP__> Bitmaps;
  THandles<HDC__> DCs;
  HBITMAP__ StockBitmap;
  TGdi() {
    StockBitmap.Width = StockBitmap.Height = 1;
    StockBitmap.Stock = true;
    StockBitmap.Memory = std::make_shared<Presenter::TPixelMemory>(sizeof(uint32_t), false);
  }
};
TGdi& Gdi() {
  static TGdi G;
  return G;
}

template <class T> T* Fail(DWORD Error) {
  SetLastError(Error);
  return nullptr;
}

// Windows refuses DIBs whose size does not fit a signed 32-bit byte count.
constexpr uint64_t MaxDibBytes = INT32_MAX;

} // namespace

HBITMAP__* FindBitmap(HGDIOBJ Object) {
  auto& G = Gdi();
  auto* B = static_cast<HBITMAP__*>(Object);
  if (B == &G.StockBitmap)
    return B;
  return G.Bitmaps.Find(B);
}

HDC__* FindDC(HDC Dc) {
  return Gdi().DCs.Find(Dc);
}

// A memory file's pages cost twice an anonymous mapping's to make (0.24 against 0.12 ms for the
// built-in 301x301 picture, on the main thread's way to the first frame), and save only a copy at
// each upload, which a fade on a compositor or a server that scales frames makes once.
uint64_t SharedDibBytes = uint64_t(1) << 20;

} // namespace WinApi

using namespace WinApi;

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                         DWORD offset) {
  if (ppvBits)
    *ppvBits = nullptr;
  if (hdc && !FindDC(hdc))
    return Fail<HBITMAP__>(ERROR_INVALID_HANDLE);
  if (!pbmi || usage != DIB_RGB_COLORS || hSection || offset)
    return Fail<HBITMAP__>(ERROR_INVALID_PARAMETER);
  const BITMAPINFOHEADER& H = pbmi->bmiHeader;
  if (H.biSize < sizeof(BITMAPINFOHEADER) || H.biPlanes != 1 || H.biBitCount != 32 ||
      H.biCompression != BI_RGB || H.biWidth <= 0 || H.biHeight == 0 || H.biHeight == INT32_MIN)
    return Fail<HBITMAP__>(ERROR_INVALID_PARAMETER);
  const uint64_t Rows = H.biHeight < 0 ? -static_cast<int64_t>(H.biHeight) : H.biHeight;
  const uint64_t Bytes = static_cast<uint64_t>(H.biWidth) * Rows * 4;
  if (Bytes > MaxDibBytes)
    return Fail<HBITMAP__>(ERROR_NOT_ENOUGH_MEMORY);
  auto B = std::make_unique<HBITMAP__>();
  B->Memory = std::make_shared<Presenter::TPixelMemory>(static_cast<size_t>(Bytes), Bytes >= SharedDibBytes);
  if (!B->Memory->Pixels)
    return Fail<HBITMAP__>(ERROR_NOT_ENOUGH_MEMORY);
  // A section is made to be written, whole, straight away.
  PrefaultPages(B->Bits(), static_cast<size_t>(Bytes));
  B->Width = H.biWidth;
  B->Height = static_cast<int>(Rows);
  B->TopDown = H.biHeight < 0;
  static uint64_t Serial = 0;
  B->Serial = ++Serial;
  if (ppvBits)
    *ppvBits = B->Bits();
  return Gdi().Bitmaps.Add(std::move(B));
}

HDC CreateCompatibleDC(HDC hdc) {
  if (hdc && !FindDC(hdc))
    return Fail<HDC__>(ERROR_INVALID_HANDLE);
  auto Dc = std::make_unique<HDC__>();
  Dc->Selected = &Gdi().StockBitmap;
  return Gdi().DCs.Add(std::move(Dc));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  HDC__* Dc = FindDC(hdc);
  HBITMAP__* B = FindBitmap(h);
  if (!Dc || !B)
    return Fail<void>(ERROR_INVALID_HANDLE);
  // A bitmap is in one memory DC at a time.
  if (!B->Stock && B->SelectedInto && B->SelectedInto != hdc)
    return Fail<void>(ERROR_INVALID_PARAMETER);
  HBITMAP Previous = Dc->Selected;
  Previous->SelectedInto = nullptr;
  Dc->Selected = B;
  if (!B->Stock)
    B->SelectedInto = hdc;
  return Previous;
}

BOOL DeleteDC(HDC hdc) {
  auto& G = Gdi();
  std::unique_ptr<HDC__> Dc = G.DCs.Take(hdc);
  if (!Dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Dc->Selected->SelectedInto = nullptr;
  return TRUE;
}

BOOL DeleteObject(HGDIOBJ ho) {
  HBITMAP__* B = FindBitmap(ho);
  if (!B) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (B->Stock)
    return TRUE;
  // Deleting a bitmap still selected into a DC would leave the DC pointing at freed memory.
  if (B->SelectedInto) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Gdi().Bitmaps.Take(B);
  return TRUE;
}
