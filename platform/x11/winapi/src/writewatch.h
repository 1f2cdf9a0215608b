// Telling whether a DIB section's memory has been written since it was last shown: the program
// writes it through the bare pointer CreateDIBSection gave, which no call of the subset sees.
#pragma once
#include <cstddef>
#include <cstdint>

namespace WinApi {

// The memory (page-aligned, as a DIB section's is) has its pages made read-only until the first
// write to them, which makes them writable again and counts one more generation. Watching again
// after a write re-arms it.
// Only the processor's writes are seen: a system call asked to write into watched memory (read()
// into a DIB) fails with EFAULT instead, so nothing here hands a DIB's bits to one.
class TWriteWatch {
public:
  TWriteWatch() = default;
  TWriteWatch(const TWriteWatch&) = delete;
  TWriteWatch& operator=(const TWriteWatch&) = delete;
  ~TWriteWatch() { Stop(); }
  // False when the memory cannot be watched (no slot left, or the system refuses): then every
  // generation must count as new.
  bool Watch(void* Begin, size_t Bytes);
  // Makes the memory writable and forgets it.
  void Stop() { End(true); }
  // Forgets the memory as it is, for memory about to be unmapped: making 256 MB writable first
  // is a pass over 65536 page-table entries, tens of milliseconds of a large picture's close.
  void Forget() { End(false); }
  // Changes at each first write after Watch.
  uint64_t Generation() const;

private:
  void End(bool Writable);
  int FSlot = -1;
};

} // namespace WinApi
