// Where a layered window's frame lives: client pixels (shared with the server through MIT-SHM
// when possible) and a server pixmap that backs the window, kept per window and size.
#pragma once
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <vector>

namespace X11 {

struct TDisplay;

class TSurface {
public:
  // D nullptr: pixels only (headless). Raises EOSError naming the failed call.
  TSurface(TDisplay* D, int Width, int Height);
  ~TSurface();
  TSurface(const TSurface&) = delete;
  TSurface& operator=(const TSurface&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  uint32_t* Pixels() { return FPixels; }
  const uint32_t* Pixels() const { return FPixels; }
  // Copies the pixels into the server pixmap.
  void Upload();
  // Draws the server pixmap into Win (of the same size and depth), clipped to its shape.
  void CopyTo(Window Win);
  Pixmap ServerPixmap() const { return FPixmap; }

private:
  void Release();
  TDisplay* FDisplay;
  int FWidth, FHeight;
  uint32_t* FPixels = nullptr;
  std::vector<uint32_t> FHeap; // when there is no shared segment
  XImage* FImage = nullptr;
  XShmSegmentInfo FShm{};
  bool FShmAttached = false;
  Pixmap FPixmap = 0;
  GC FGc = nullptr;
};

} // namespace X11
