// A DIB section's memory: for a large one, in a memory file, so that the window server can map the
// very pages the program writes and a window can show them without a copy.
#include "presenter.h"

#include <sys/mman.h>
#include <unistd.h>

namespace Presenter {
namespace {

size_t PageRounded(size_t Bytes) {
  const auto Page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (Bytes + Page - 1) / Page * Page;
}

} // namespace

TPixelMemory::TPixelMemory(size_t Size, bool Shared) : Bytes(PageRounded(Size)) {
  // The descriptor stays open: a window hands the server a copy of it to map the pages.
  const int File = Shared ? memfd_create("splash-dib", MFD_CLOEXEC) : -1;
  void* P = MAP_FAILED;
  if (File >= 0 && ftruncate(File, static_cast<off_t>(Bytes)) == 0)
    P = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED, File, 0);
  if (P != MAP_FAILED) {
    Fd = File;
  } else {
    // Without a memory file the pixels still show, copied to the server at each present.
    if (File >= 0)
      close(File);
    P = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  if (P != MAP_FAILED)
    Pixels = static_cast<uint32_t*>(P);
}

TPixelMemory::~TPixelMemory() {
  if (Pixels)
    munmap(Pixels, Bytes);
  if (Fd >= 0)
    close(Fd);
}

} // namespace Presenter
