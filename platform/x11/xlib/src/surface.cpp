#include "surface.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "display.h"
#include "sysutils.h"

namespace X11 {
namespace {

// Mapped rather than allocated: malloc keeps freed blocks of this size in the process, and the
// private pixels are freed as soon as the frames move to shared memory.
void* MapPrivate(size_t Bytes) {
  void* P = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (P == MAP_FAILED)
    throw EOSError(Format("mmap failed: %s", std::strerror(errno)));
  return P;
}

void Unmap(void*& P, size_t Bytes) {
  if (P)
    munmap(P, Bytes);
  P = nullptr;
}

// Descriptors go only over a local socket; XCB closes a connection that tries another way.
bool PassesDescriptors(TDisplay& D) {
  sockaddr_storage Address{};
  socklen_t Length = sizeof Address;
  return getsockname(xcb_get_file_descriptor(D.Xcb), reinterpret_cast<sockaddr*>(&Address), &Length) == 0 &&
         Address.ss_family == AF_UNIX;
}

// From XCB, which the attach goes through: Xlib fetches the ID it gives next only when it next
// takes the display, so asked (XAllocID) right after it made a resource itself, it aborted.
uint32_t NewSegmentId(TDisplay& D) {
  return xcb_generate_id(D.Xcb);
}

} // namespace

TSurface::TSurface(TDisplay& D, int Width, int Height, bool AllowShm,
                   std::shared_ptr<const Presenter::TPixelMemory> Memory)
    : FDisplay(D), FAllowShm(AllowShm), FWidth(Width), FHeight(Height), FFormat(D.PixelFormat),
      FConvert(!FFormat.SameAsFrame()),
      FBytes(static_cast<size_t>(Width) * static_cast<size_t>(Height) * sizeof(uint32_t)),
      FImageBytes(FFormat.Stride(Width) * static_cast<size_t>(Height)), FMemory(std::move(Memory)) {
  if (FMemory) {
    FPixels = FMemory->Pixels;
    return;
  }
  FPrivate = MapPrivate(FBytes);
  FPixels = static_cast<uint32_t*>(FPrivate);
}

TSurface::~TSurface() {
  Release();
}

void TSurface::FreeImage() {
  if (FImage) {
    // The pixels belong to a mapping, not to Xlib.
    FImage->data = nullptr;
    XDestroyImage(FImage);
    FImage = nullptr;
  }
}

// Where the server's copy is written: the pixels themselves when they are in the visual's format.
uint8_t* TSurface::Image() {
  if (!FConvert)
    return reinterpret_cast<uint8_t*>(FPixels);
  if (FShmAddr)
    return static_cast<uint8_t*>(FShmAddr);
  if (!FPrivateImage)
    FPrivateImage = MapPrivate(FImageBytes);
  return static_cast<uint8_t*>(FPrivateImage);
}

void TSurface::Release() {
  Display* Dpy = FDisplay.Dpy;
  Tag(FDisplay, "XFreePixmap");
  if (FGc)
    XFreeGC(Dpy, FGc);
  if (FPixmap)
    XFreePixmap(Dpy, FPixmap);
  if (FScaledPixmap)
    XFreePixmap(Dpy, FScaledPixmap);
  if (FSegment) {
    TagAt(ShmDetach(FDisplay, FSegment), "XShmDetach");
    // The server must have attached before the segment may be marked for removal.
    if (FSegmentFresh)
      Sync(FDisplay);
  }
  // Given memory is its owner's to unmap.
  if (FShmAddr && !FShmGiven && FShmId < 0)
    munmap(FShmAddr, FImageBytes);
  else if (FShmAddr && !FShmGiven)
    shmdt(FShmAddr);
  if (FSegmentFresh)
    shmctl(FShmId, IPC_RMID, nullptr);
  FreeImage();
  Unmap(FPrivate, FBytes);
  Unmap(FPrivateImage, FImageBytes);
  FGc = nullptr;
  FPixmap = 0;
  FScaledPixmap = 0;
  FSegment = 0;
  FShmAddr = nullptr;
  FShmGiven = false;
  FSegmentFresh = false;
  FPixels = nullptr;
  FMemory.reset();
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
  if (!D.HasShm || !FAllowShm)
    return;
  if (FMemory && !FConvert) {
    // Shown where it lies when the server can map its file, else sent as plain images (a server
    // taking only SysV segments would need a copy in one).
    if (FMemory->Fd >= 0 && D.Ext.ShmFd && PassesDescriptors(D) && !AttachGivenMemory())
      D.HasShm = false;
    return;
  }
  if (!(D.Ext.ShmFd && PassesDescriptors(D) ? AttachMemoryFile() : AttachSysVSegment())) {
    // Shared memory only saves copies: the frames go as plain images, on this connection for good.
    D.HasShm = false;
    return;
  }
  // A converted image is written to the segment at each upload; the pixels stay where they are.
  if (FConvert)
    return;
  // The segment's pages are untouched so far: freeing the private ones first keeps one copy.
  FreeImage();
  Unmap(FPrivate, FBytes);
  FPixels = static_cast<uint32_t*>(FShmAddr);
}

// A memory file ends with the last process that maps it: nothing of it outlives the program.
bool TSurface::AttachMemoryFile() {
  TDisplay& D = FDisplay;
  const int Fd = memfd_create("splash-frame", MFD_CLOEXEC);
  if (Fd < 0)
    return false;
  void* Addr = MAP_FAILED;
  if (ftruncate(Fd, static_cast<off_t>(FImageBytes)) == 0)
    Addr = mmap(nullptr, FImageBytes, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
  if (Addr == MAP_FAILED) {
    close(Fd);
    return false;
  }
  const uint32_t Segment = NewSegmentId(D);
  if (!ShmAttachFd(D, Segment, Fd)) {
    munmap(Addr, FImageBytes);
    return false;
  }
  PrefaultPages(Addr, FImageBytes);
  FShmAddr = Addr;
  FSegment = Segment;
  return true;
}

bool TSurface::AttachGivenMemory() {
  TDisplay& D = FDisplay;
  // The request takes the descriptor it is given; the memory keeps its own.
  const int Fd = fcntl(FMemory->Fd, F_DUPFD_CLOEXEC, 0);
  if (Fd < 0)
    return false;
  const uint32_t Segment = NewSegmentId(D);
  if (!ShmAttachFd(D, Segment, Fd))
    return false;
  FShmAddr = FMemory->Pixels;
  FShmGiven = true;
  FSegment = Segment;
  return true;
}

// A SysV segment outlives every process unless marked for removal, which only may be once the
// server has attached it: the first Settle does, and until then a death leaves it behind.
bool TSurface::AttachSysVSegment() {
  TDisplay& D = FDisplay;
  const int Id = shmget(IPC_PRIVATE, FImageBytes, IPC_CREAT | 0600);
  if (Id < 0)
    return false;
  void* Addr = shmat(Id, nullptr, 0);
  const uint32_t Segment = NewSegmentId(D);
  if (Addr == reinterpret_cast<void*>(-1) || !ShmAttach(D, Segment, Id)) {
    if (Addr != reinterpret_cast<void*>(-1))
      shmdt(Addr);
    shmctl(Id, IPC_RMID, nullptr);
    return false;
  }
  PrefaultPages(Addr, FImageBytes);
  FShmId = Id;
  FShmAddr = Addr;
  FSegment = Segment;
  FSegmentFresh = true;
  return true;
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
  // The server has read the previous image by now (PrepareForFrame waited for it).
  if (FConvert)
    ConvertPixels(FFormat, FPixels, FWidth, FHeight, Image());
  if (FShmAddr) {
    FPutSerial = ShmPutImage(D, FPixmap, FGc, FSegment, FWidth, FHeight, true);
    TagAt(FPutSerial, "XShmPutImage");
    return;
  }
  if (!FImage) {
    const auto Stride = static_cast<int>(FFormat.Stride(FWidth));
    FImage = XCreateImage(D.Dpy, D.Vis, static_cast<unsigned>(D.Depth), ZPixmap, 0,
                          reinterpret_cast<char*>(Image()), W, H, FFormat.ScanlinePad, Stride);
    if (!FImage)
      throw EOSError("XCreateImage failed: the server's image format is not supported");
    // Already in the server's order: Xlib sends the rows as they are.
    FImage->byte_order = FFormat.MsbFirst ? MSBFirst : LSBFirst;
    if (FImage->bits_per_pixel != FFormat.BitsPerPixel || FImage->bytes_per_line != Stride)
      throw EOSError(Format("XCreateImage failed: %d bits per pixel, %d bytes per line",
                            FImage->bits_per_pixel, FImage->bytes_per_line));
  }
  Tag(D, "XPutImage");
  XPutImage(D.Dpy, FPixmap, FGc, FImage, 0, 0, 0, 0, W, H);
}

void TSurface::ScaleTo(uint8_t Scale) {
  TDisplay& D = FDisplay;
  if (Scale == 255) {
    if (FScaledPixmap) {
      Tag(D, "XFreePixmap");
      XFreePixmap(D.Dpy, FScaledPixmap);
      FScaledPixmap = 0;
    }
    return;
  }
  if (!FScaledPixmap) {
    Tag(D, "XCreatePixmap");
    FScaledPixmap = XCreatePixmap(D.Dpy, D.Root, static_cast<unsigned>(FWidth),
                                  static_cast<unsigned>(FHeight), static_cast<unsigned>(D.Depth));
  }
  Tag(D, "XRenderComposite");
  D.Scaling.Scale(D, FPixmap, FScaledPixmap, FWidth, FHeight, Scale);
}

void TSurface::CopyTo(Window Win) {
  TagAt(CopyArea(FDisplay, ServerPixmap(), Win, FGc, FWidth, FHeight), "XCopyArea");
}

void TSurface::Settle() {
  if (FSettled && !FSegmentFresh && !FShmGiven) {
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
