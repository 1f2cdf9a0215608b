#include "surface.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <X11/Xutil.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "display.h"
#include "sysutils.h"

namespace X11 {
namespace {
constexpr int NativeByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
} // namespace

TSurface::TSurface(TDisplay& D, int Width, int Height, bool AllowShm)
    : FDisplay(D), FAllowShm(AllowShm), FWidth(Width), FHeight(Height),
      FBytes(static_cast<size_t>(Width) * static_cast<size_t>(Height) * sizeof(uint32_t)) {
  // Mapped rather than allocated: malloc keeps freed blocks of this size in the process, and the
  // private pixels are freed as soon as the frames move to shared memory.
  FPrivate = mmap(nullptr, FBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (FPrivate == MAP_FAILED) {
    FPrivate = nullptr;
    throw EOSError(Format("mmap failed: %s", std::strerror(errno)));
  }
  FPixels = static_cast<uint32_t*>(FPrivate);
}

TSurface::~TSurface() {
  Release();
}

void TSurface::FreePrivate() {
  if (FImage) {
    // The pixels belong to the mapping, not to Xlib.
    FImage->data = nullptr;
    XDestroyImage(FImage);
    FImage = nullptr;
  }
  if (FPrivate)
    munmap(FPrivate, FBytes);
  FPrivate = nullptr;
}

void TSurface::Release() {
  Display* Dpy = FDisplay.Dpy;
  Tag(FDisplay, "XFreePixmap");
  if (FGc)
    XFreeGC(Dpy, FGc);
  if (FPixmap)
    XFreePixmap(Dpy, FPixmap);
  if (FSegment) {
    TagAt(ShmDetach(FDisplay, FSegment), "XShmDetach");
    // The server must have attached before the segment may be marked for removal.
    if (FSegmentFresh)
      Sync(FDisplay);
  }
  if (FShmAddr && FShmId < 0)
    munmap(FShmAddr, FBytes);
  else if (FShmAddr)
    shmdt(FShmAddr);
  if (FSegmentFresh)
    shmctl(FShmId, IPC_RMID, nullptr);
  FreePrivate();
  FGc = nullptr;
  FPixmap = 0;
  FSegment = 0;
  FShmAddr = nullptr;
  FSegmentFresh = false;
  FPixels = nullptr;
}

void TSurface::PrepareForFrame() {
  TDisplay& D = FDisplay;
  if (FShmAddr) {
    // The put asked for a completion event; it is usually in by the next frame.
    // XFlush also reads what has come in, even with events waiting in Xlib's queue.
    if (FPutSerial && LastKnownRequestProcessed(D.Dpy) < FPutSerial)
      XFlush(D.Dpy);
    if (FPutSerial && LastKnownRequestProcessed(D.Dpy) < FPutSerial)
      XSync(D.Dpy, False);
    return;
  }
  // Shared memory carries the pixels only when both sides read them the same way.
  if (!D.HasShm || !FAllowShm || ImageByteOrder(D.Dpy) != NativeByteOrder)
    return;
  if (D.Ext.ShmFd)
    AttachMemoryFile();
  else
    AttachSysVSegment();
  // The segment's pages are untouched so far: freeing the private ones first keeps one copy.
  FreePrivate();
  FPixels = static_cast<uint32_t*>(FShmAddr);
}

// A memory file ends with the last process that maps it: nothing of it outlives the program.
void TSurface::AttachMemoryFile() {
  TDisplay& D = FDisplay;
  const int Fd = memfd_create("splash-frame", MFD_CLOEXEC);
  if (Fd < 0)
    throw EOSError(Format("memfd_create failed: %s", std::strerror(errno)));
  void* Addr = MAP_FAILED;
  if (ftruncate(Fd, static_cast<off_t>(FBytes)) == 0)
    Addr = mmap(nullptr, FBytes, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
  if (Addr == MAP_FAILED) {
    int Err = errno;
    close(Fd);
    throw EOSError(Format("mapping the shared frame failed: %s", std::strerror(Err)));
  }
  PrefaultPages(Addr, FBytes);
  FShmAddr = Addr;
  FSegment = static_cast<uint32_t>(XAllocID(D.Dpy));
  TagAt(ShmAttachFd(D, FSegment, Fd), "XShmAttachFd");
}

// A SysV segment outlives every process unless marked for removal, which only may be once the
// server has attached it: the first Settle does, and until then a death leaves it behind.
void TSurface::AttachSysVSegment() {
  TDisplay& D = FDisplay;
  const int Id = shmget(IPC_PRIVATE, FBytes, IPC_CREAT | 0600);
  if (Id < 0)
    throw EOSError(Format("shmget failed: %s", std::strerror(errno)));
  void* Addr = shmat(Id, nullptr, 0);
  if (Addr == reinterpret_cast<void*>(-1)) {
    int Err = errno;
    shmctl(Id, IPC_RMID, nullptr);
    throw EOSError(Format("shmat failed: %s", std::strerror(Err)));
  }
  PrefaultPages(Addr, FBytes);
  FShmId = Id;
  FShmAddr = Addr;
  FSegment = static_cast<uint32_t>(XAllocID(D.Dpy));
  TagAt(ShmAttach(D, FSegment, Id), "XShmAttach");
  FSegmentFresh = true;
}

bool TSurface::DropPrivatePixels() {
  return FPrivate && madvise(FPrivate, FBytes, MADV_DONTNEED) == 0;
}

void TSurface::Upload() {
  TDisplay& D = FDisplay;
  const auto W = static_cast<unsigned>(FWidth), H = static_cast<unsigned>(FHeight);
  if (!FPixmap) {
    Tag(D, "XCreatePixmap");
    FPixmap = XCreatePixmap(D.Dpy, D.Root, W, H, static_cast<unsigned>(D.Depth));
    // The whole source is always there to copy, so no GraphicsExpose or NoExpose events.
    XGCValues Values{};
    Values.graphics_exposures = False;
    FGc = XCreateGC(D.Dpy, FPixmap, GCGraphicsExposures, &Values);
  }
  if (FShmAddr) {
    FPutSerial = ShmPutImage(D, FPixmap, FGc, FSegment, FWidth, FHeight, true);
    TagAt(FPutSerial, "XShmPutImage");
    return;
  }
  if (!FImage) {
    FImage = XCreateImage(D.Dpy, D.Vis, static_cast<unsigned>(D.Depth), ZPixmap, 0,
                          reinterpret_cast<char*>(FPixels), W, H, 32, FWidth * 4);
    if (!FImage)
      throw EOSError("XCreateImage failed: the server's image format is not supported");
    // Xlib converts to the server's order on the way.
    FImage->byte_order = NativeByteOrder;
    if (FImage->bits_per_pixel != 32 || FImage->bytes_per_line != FWidth * 4)
      throw EOSError(Format("XCreateImage failed: %d bits per pixel, %d bytes per line",
                            FImage->bits_per_pixel, FImage->bytes_per_line));
  }
  Tag(D, "XPutImage");
  XPutImage(D.Dpy, FPixmap, FGc, FImage, 0, 0, 0, 0, W, H);
}

void TSurface::CopyTo(Window Win) {
  TagAt(CopyArea(FDisplay, FPixmap, Win, FGc, FWidth, FHeight), "XCopyArea");
}

void TSurface::Settle() {
  if (FSettled && !FSegmentFresh) {
    Poll(FDisplay);
    return;
  }
  FSettled = true;
  std::string Error = Sync(FDisplay);
  if (FSegmentFresh) {
    // Attached on both sides now: the segment goes away once both have detached.
    shmctl(FShmId, IPC_RMID, nullptr);
    FSegmentFresh = false;
  }
  if (!Error.empty())
    throw EOSError(Error);
}

} // namespace X11
