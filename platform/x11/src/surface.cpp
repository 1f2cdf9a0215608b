/*
 * Holds a frame twice: as pixels this process writes, and as a pixmap on the server. Upload()
 * moves the pixels into the pixmap and CopyTo() paints the pixmap onto a window, so they are
 * called in that order. The pixels lie in shared memory when the server can read it, otherwise in
 * a vector. Without a display there is only the vector, and both calls do nothing.
 */
#include "surface.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xutil.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "display.h"
#include "sysutils.h"

namespace X11 {
namespace {
constexpr int NativeByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
}

TSurface::TSurface(TDisplay* D, int Width, int Height) : FDisplay(D), FWidth(Width), FHeight(Height) {
  const size_t Count = static_cast<size_t>(Width) * static_cast<size_t>(Height);
  if (!D) {
    FHeap.assign(Count, 0);
    FPixels = FHeap.data();
    return;
  }
  try {
    // Shared memory carries the pixels only when both sides read them the same way.
    if (D->HasShm && ShmAllowed() && ImageByteOrder(D->Dpy) == NativeByteOrder) {
      FImage = XShmCreateImage(D->Dpy, D->Vis, static_cast<unsigned>(D->Depth), ZPixmap, nullptr, &FShm,
                               static_cast<unsigned>(Width), static_cast<unsigned>(Height));
      if (!FImage) throw EOSError("XShmCreateImage failed: the server's image format is not supported");
      // Sized by the image's own line length, which is checked against Width * 4 further down.
      FShm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(FImage->bytes_per_line) * Height, IPC_CREAT | 0600);
      if (FShm.shmid < 0) throw EOSError(Format("shmget failed: %s", std::strerror(errno)));
      void* Addr = shmat(FShm.shmid, nullptr, 0);
      if (Addr == reinterpret_cast<void*>(-1)) {
        // Saved first, because shmctl may overwrite errno.
        int Err = errno;
        shmctl(FShm.shmid, IPC_RMID, nullptr);
        throw EOSError(Format("shmat failed: %s", std::strerror(Err)));
      }
      // A set shmaddr also tells Upload() and Release() that the pixels are shared.
      FShm.shmaddr = FImage->data = static_cast<char*>(Addr);
      FShm.readOnly = False;
      // The segment goes away once both sides have detached.
      XShmAttach(D->Dpy, &FShm);
      FShmAttached = true;
      // The attach must have been handled before the segment is marked for removal, as some
      // systems refuse to attach a removed one. Once marked, it can't outlive the processes using
      // it, even after a crash.
      std::string Error = Sync(*D);
      shmctl(FShm.shmid, IPC_RMID, nullptr);
      if (!Error.empty()) {
        // The server never attached, so a detach in Release() would only cause another error.
        FShmAttached = false;
        throw EOSError("XShmAttach failed: " + Error);
      }
    } else {
      FHeap.assign(Count, 0);
      FImage = XCreateImage(D->Dpy, D->Vis, static_cast<unsigned>(D->Depth), ZPixmap, 0,
                            reinterpret_cast<char*>(FHeap.data()), static_cast<unsigned>(Width),
                            static_cast<unsigned>(Height), 32, Width * 4);
      if (!FImage) throw EOSError("XCreateImage failed: the server's image format is not supported");
      // Xlib converts to the server's order on the way.
      FImage->byte_order = NativeByteOrder;
    }
    // Callers treat the pixels as one array without padding: a width of 301 must mean exactly 1204
    // bytes per line.
    if (FImage->bits_per_pixel != 32 || FImage->bytes_per_line != Width * 4)
      throw EOSError(Format("XCreateImage failed: %d bits per pixel, %d bytes per line", FImage->bits_per_pixel,
                            FImage->bytes_per_line));
    FPixels = reinterpret_cast<uint32_t*>(FImage->data);
    FPixmap = XCreatePixmap(D->Dpy, D->Root, static_cast<unsigned>(Width), static_cast<unsigned>(Height),
                            static_cast<unsigned>(D->Depth));
    // The whole source is always there to copy, so no GraphicsExpose or NoExpose events.
    XGCValues Values{};
    Values.graphics_exposures = False;
    FGc = XCreateGC(D->Dpy, FPixmap, GCGraphicsExposures, &Values);
    // Creation errors, such as too little memory for the pixmap, come back later; waiting here
    // makes them fail the constructor.
    Check(*D, "XCreatePixmap");
  } catch (...) {
    // The destructor doesn't run for a constructor that throws.
    Release();
    throw;
  }
}

TSurface::~TSurface() { Release(); }

// Copes with a half-built surface by freeing just what is set, and clears it so that a second call
// frees nothing twice. The connection must still be open.
void TSurface::Release() {
  if (!FDisplay) return;
  Display* Dpy = FDisplay->Dpy;
  if (FGc) XFreeGC(Dpy, FGc);
  if (FPixmap) XFreePixmap(Dpy, FPixmap);
  if (FShmAttached) XShmDetach(Dpy, &FShm);
  if (FImage) {
    // The pixels belong to the segment or the vector, not to Xlib.
    FImage->data = nullptr;
    XDestroyImage(FImage);
  }
  if (FShm.shmaddr) shmdt(FShm.shmaddr);
  FGc = nullptr;
  FPixmap = 0;
  FShmAttached = false;
  FImage = nullptr;
  FShm.shmaddr = nullptr;
}

void TSurface::Upload() {
  if (!FDisplay) return;
  auto W = static_cast<unsigned>(FWidth), H = static_cast<unsigned>(FHeight);
  // With shared memory the server reads the pixels when it reaches the request, so they must stay
  // unchanged until then. XPutImage takes its copy during the call.
  if (FShm.shmaddr)
    XShmPutImage(FDisplay->Dpy, FPixmap, FGc, FImage, 0, 0, 0, 0, W, H, False);
  else
    XPutImage(FDisplay->Dpy, FPixmap, FGc, FImage, 0, 0, 0, 0, W, H);
}

// The window must have the pixmap's depth, or X answers BadMatch.
void TSurface::CopyTo(Window Win) {
  if (!FDisplay) return;
  XCopyArea(FDisplay->Dpy, FPixmap, Win, FGc, 0, 0, static_cast<unsigned>(FWidth), static_cast<unsigned>(FHeight), 0,
            0);
}

} // namespace X11
