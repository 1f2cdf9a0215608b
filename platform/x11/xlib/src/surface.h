// Where a layered window's frame lives: client pixels and a server pixmap that backs the window,
// kept per window and size. The frame is premultiplied ARGB; on a visual of another format the
// server is given a converted copy (the image), on the visual's own it is given the frame itself.
// The pixels are either memory given to show (a DIB section's, in a memory file the server can
// map where it lies) or the surface's own: these start in private memory (mapped, never touched
// when frames can be shared) and from the first frame of a window the server knows move to a
// segment shared with it (MIT-SHM) when the server takes it. Otherwise frames go as plain
// images. The pixmap does not exist before the window shows, so a window that is pushed frames
// while hidden costs the server only the segment.
#pragma once
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pixelformat.h"
#include "presenter.h"

namespace X11 {

struct TDisplay;

class TSurface {
public:
  // AllowShm false: the pixels are never shared. Memory: the pixels to show, where they lie
  // (nullptr: pixels of the surface's own). Raises EOSError naming the failed call.
  TSurface(TDisplay& D, int Width, int Height, bool AllowShm,
           std::shared_ptr<const Presenter::TPixelMemory> Memory = nullptr);
  ~TSurface();
  TSurface(const TSurface&) = delete;
  TSurface& operator=(const TSurface&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  uint32_t* Pixels() { return FPixels; }
  const uint32_t* Pixels() const { return FPixels; }
  const Presenter::TPixelMemory* Memory() const { return FMemory.get(); }
  // Call before composing a frame: waits until the server has read the previous image out of
  // shared memory. The first time, the image is shared when it can be (own pixels move to shared
  // memory, losing what they held). Raises EOSError naming the failed call.
  void PrepareForFrame();
  // Copies the pixels (converted to the visual's format) into the server pixmap, creating it on
  // first use.
  void Upload();
  // After Upload: what is shown is the server pixmap scaled by Scale, in a second pixmap the
  // server makes (TDisplay::Scaling, which must be available); 255 shows the pixmap itself and
  // frees the second one.
  void ScaleTo(uint8_t Scale);
  // Draws what is shown into Win (of the same size and depth), clipped to its shape.
  void CopyTo(Window Win);
  // The server pixmap that holds what is shown.
  Pixmap ServerPixmap() const { return FScaledPixmap ? FScaledPixmap : FPixmap; }
  // After the requests of a push are sent: the first upload, and the first through a new shared
  // segment, wait for the server, so that a failure is reported at the push that caused it; later
  // ones only send, but for given memory shared with the server, which the program may write as
  // soon as the push returns. Raises EOSError naming the failed call.
  void Settle();

private:
  // False, with nothing attached, when the server cannot share the memory.
  bool AttachMemoryFile();
  bool AttachSysVSegment();
  bool AttachGivenMemory();
  uint8_t* Image();
  void FreeImage();
  void Release();
  TDisplay& FDisplay;
  bool FAllowShm;
  int FWidth, FHeight;
  TPixelFormat FFormat;
  bool FConvert; // the image is a converted copy of the pixels, not the pixels themselves
  size_t FBytes, FImageBytes;
  std::shared_ptr<const Presenter::TPixelMemory> FMemory;
  uint32_t* FPixels = nullptr;
  void* FPrivate = nullptr;      // own pages, given back to the system as soon as they are freed
  void* FPrivateImage = nullptr; // the same for a converted image that is not shared
  XImage* FImage = nullptr;      // wraps the private image for XPutImage
  int FShmId = -1;               // -1 with FShmAddr: a memory file
  void* FShmAddr = nullptr;
  bool FShmGiven = false; // the segment is the given memory's, mapped by its owner
  uint32_t FSegment = 0;
  bool FSegmentFresh = false; // attached, but not yet known to the server
  unsigned long FPutSerial = 0;
  bool FSettled = false;
  Pixmap FPixmap = 0;
  Pixmap FScaledPixmap = 0;
  GC FGc = nullptr;
};

} // namespace X11
