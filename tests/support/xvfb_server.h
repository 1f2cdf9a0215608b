// A private Xvfb for the C++ tests (xvfb.h's, stopped on scope exit).
#pragma once
#include <string>
#include <vector>

#include "xvfb.h"

class TXvfb {
public:
  TXvfb() = default;
  ~TXvfb() { XvfbStop(&FServer); }
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  // False (with Error set) when there is no Xvfb binary or it does not come up. Args are more of
  // Xvfb's arguments, such as {"-extension", "Composite"}.
  bool Start(int Width, int Height, std::string& Error, int Depth = 24,
             const std::vector<std::string>& Args = {});
  std::string Display() const { return FServer.Display; }

private:
  TXvfbServer FServer{-1, {}, {}};
};
