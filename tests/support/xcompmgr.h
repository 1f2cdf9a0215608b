// The xcompmgr compositor on the X server named by DISPLAY, for tests and benchmarks of what a
// compositing manager shows; stopped on scope exit.
#pragma once
#include <string>
#include <sys/types.h>

class TXcompmgr {
public:
  TXcompmgr() = default;
  ~TXcompmgr();
  TXcompmgr(const TXcompmgr&) = delete;
  TXcompmgr& operator=(const TXcompmgr&) = delete;
  // False (with Error set) when there is no xcompmgr or it does not take the screen (own its
  // _NET_WM_CM_S0 selection) within 10 seconds.
  bool Start(std::string& Error);

private:
  pid_t FPid = -1;
};
