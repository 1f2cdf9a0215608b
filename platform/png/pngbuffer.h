// An owned byte array that is not zeroed on allocation: decoding overwrites every byte anyway,
// and zeroing hundreds of megabytes first would cost as much as a decoding pass.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class TPngBuffer {
public:
  TPngBuffer() = default;
  explicit TPngBuffer(size_t Size) { Allocate(Size); }
  TPngBuffer(const TPngBuffer& Other) { *this = Other; }
  TPngBuffer(TPngBuffer&&) noexcept = default;
  TPngBuffer& operator=(TPngBuffer&&) noexcept = default;
  TPngBuffer& operator=(const TPngBuffer& Other) {
    if (this != &Other) {
      Allocate(Other.FSize);
      if (FSize)
        std::memcpy(FData.get(), Other.FData.get(), FSize);
    }
    return *this;
  }

  void Allocate(size_t Size) {
    FData = Size ? std::make_unique_for_overwrite<uint8_t[]>(Size) : nullptr;
    FSize = Size;
  }
  void Reset() {
    FData.reset();
    FSize = 0;
  }
  uint8_t* Data() { return FData.get(); }
  const uint8_t* Data() const { return FData.get(); }
  size_t Size() const { return FSize; }
  bool Empty() const { return FSize == 0; }

private:
  std::unique_ptr<uint8_t[]> FData;
  size_t FSize = 0;
};
