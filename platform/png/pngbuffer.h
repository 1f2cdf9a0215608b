// An owned byte array that is not zeroed on allocation: decoding overwrites every byte anyway,
// and zeroing hundreds of megabytes first would cost as much as a decoding pass.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "sysutils.h"

class TPngBuffer {
public:
  TPngBuffer() = default;
  explicit TPngBuffer(size_t Size) { Allocate(Size); }
  TPngBuffer(const TPngBuffer& Other) { *this = Other; }
  TPngBuffer(TPngBuffer&& Other) noexcept { *this = std::move(Other); }
  TPngBuffer& operator=(TPngBuffer&& Other) noexcept {
    if (this != &Other) {
      FBlock = std::move(Other.FBlock);
      FData = Other.FData;
      FSize = Other.FSize;
      Other.FData = nullptr;
      Other.FSize = 0;
    }
    return *this;
  }
  // A copy always gets a block of its own, so copies never write into each other.
  TPngBuffer& operator=(const TPngBuffer& Other) {
    if (this != &Other) {
      Allocate(Other.FSize);
      if (FSize)
        std::memcpy(FData, Other.FData, FSize);
    }
    return *this;
  }

  void Allocate(size_t Size) {
    TPngBuffer* Self[] = {this};
    AllocateTogether(Self, &Size, 1);
  }
  void Reset() {
    FBlock.reset();
    FData = nullptr;
    FSize = 0;
    FReused = false;
  }
  uint8_t* Data() { return FData; }
  const uint8_t* Data() const { return FData; }
  size_t Size() const { return FSize; }
  bool Empty() const { return FSize == 0; }
  // Whether its block's memory came back from earlier use by this process (another picture's),
  // rather than fresh from the system.
  bool Reused() const { return FReused; }

  // Gives Buffers[I] Sizes[I] bytes, all carved from one block (each start 64-byte aligned).
  // One block instead of one per plane: the allocator keeps a single large block in its heap
  // for the next picture, where several blocks of a few hundred kilobytes made it hand memory
  // back to the system after each picture and fault it in again, page by page, for the next.
  // Each buffer keeps the block alive, so replacing or dropping one leaves the others valid.
  // A zero size gives an empty buffer.
  static constexpr size_t PrefaultLimit = 8u << 20;
  static void AllocateTogether(TPngBuffer* const* Buffers, const size_t* Sizes, int Count) {
    constexpr size_t Align = 64;
    size_t Total = 0, Rounded = 0;
    for (int I = 0; I < Count; ++I)
      if (__builtin_add_overflow(Sizes[I], Align - 1, &Rounded) ||
          __builtin_add_overflow(Total, Rounded / Align * Align, &Total))
        throw std::bad_alloc();
    std::shared_ptr<uint8_t[]> Block;
    bool Reused = false;
    // Extra room to align the first start: new[] promises only the fundamental alignment.
    if (Total) {
      size_t Bytes = 0;
      if (__builtin_add_overflow(Total, Align, &Bytes))
        throw std::bad_alloc();
      Block = std::make_shared_for_overwrite<uint8_t[]>(Bytes);
      // Not for large pictures: a broken one may end long before its pages would all be written.
      // Whether the block was in use already is asked before the prefault makes every page so;
      // a larger block's answer would change nothing (its spare room always goes back).
      if (Bytes <= PrefaultLimit) {
        Reused = FirstPageResident(Block.get(), Bytes);
        PrefaultPages(Block.get(), Bytes);
      }
    }
    uintptr_t Start = reinterpret_cast<uintptr_t>(Block.get());
    size_t Offset = (Align - Start % Align) % Align;
    for (int I = 0; I < Count; ++I) {
      TPngBuffer& B = *Buffers[I];
      B.FSize = Sizes[I];
      B.FData = Sizes[I] ? Block.get() + Offset : nullptr;
      B.FBlock = Sizes[I] ? Block : nullptr;
      B.FReused = Reused;
      Offset += (Sizes[I] + Align - 1) / Align * Align;
    }
  }

private:
  std::shared_ptr<uint8_t[]> FBlock;
  uint8_t* FData = nullptr;
  size_t FSize = 0;
  bool FReused = false;
};
