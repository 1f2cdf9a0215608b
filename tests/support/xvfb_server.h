// A private Xvfb for tests that need a real X server; started with -displayfd, stopped on scope exit.
#pragma once
#include <string>
#include <sys/types.h>

class TXvfb {
public:
  TXvfb() = default;
  ~TXvfb();
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  // False (with Error set) when there is no Xvfb binary or it does not come up.
  bool Start(int Width, int Height, std::string& Error);
  const std::string& Display() const { return FDisplay; }

private:
  pid_t FPid = -1;
  std::string FDisplay;
};
