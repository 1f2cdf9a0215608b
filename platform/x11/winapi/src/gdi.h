// Device-independent bitmaps and memory device contexts, as far as layered windows need them.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "presenter.h"
#include "writewatch.h"

// What an HBITMAP points to: a 32-bit DIB.
struct HBITMAP__ {
  int Width = 0, Height = 0;
  bool TopDown = true;
  bool Stock = false; // the 1x1 bitmap a new memory DC starts with
  // Shared with a window that shows it as its frame.
  std::shared_ptr<Presenter::TPixelMemory> Memory;
  // Told apart from a later bitmap at the same address.
  uint64_t Serial = 0;
  // Declared after Bits: the watch ends before the memory goes.
  WinApi::TWriteWatch Written;
  HDC SelectedInto = nullptr;
  // Memory no window shows any more goes with the bitmap, read-only as the watch may have left it.
  ~HBITMAP__() {
    if (Memory.use_count() == 1)
      Written.Forget();
  }
  uint32_t* Bits() const { return Memory->Pixels; }
  // Row Y counted from the top of the picture, whichever way the rows lie in memory.
  const uint32_t* Row(int Y) const {
    return Bits() + static_cast<ptrdiff_t>(TopDown ? Y : Height - 1 - Y) * Width;
  }
};

// What an HDC points to.
struct HDC__ {
  HBITMAP Selected = nullptr;
};

namespace WinApi {

HBITMAP__* FindBitmap(HGDIOBJ Object);
HDC__* FindDC(HDC Dc);

// DIB sections of this many bytes or more are made in memory files, which a window shows where
// they lie; smaller ones in anonymous memory, copied to the server at each upload.
extern uint64_t SharedDibBytes;

} // namespace WinApi
