// A private Xvfb for tests that need a real X server; started with -displayfd, stopped on scope exit.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

class TXvfb {
public:
  TXvfb() = default;
  ~TXvfb();
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  // False (with Error set) when there is no Xvfb binary or it does not come up. Args are more of
  // Xvfb's arguments, such as {"-extension", "Composite"}.
  bool Start(int Width, int Height, std::string& Error, int Depth = 24,
             const std::vector<std::string>& Args = {});
  const std::string& Display() const { return FDisplay; }

private:
  pid_t FPid = -1;
  std::string FDisplay;
};
