// The resources linked into a Linux build of the program: the build of the app generates a
// definition of SplashLinkedResources; without one, no resource is found.
#pragma once

struct TLinkedResource {
  const char* Name; // as given to FindResource on Windows, compared without regard to case
  const unsigned char* Data;
  unsigned long Size;
};

// Ends with a {nullptr, nullptr, 0} entry. Weak, so the backend links when the program has none.
extern "C" const TLinkedResource SplashLinkedResources[] __attribute__((weak));
