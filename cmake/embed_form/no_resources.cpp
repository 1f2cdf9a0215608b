// The build tool uses the core streams but no window-system backend, which is what normally
// provides the embedded resources: there are none here.
#include "classes.h"

bool PlatformFindResource(const std::string&, const uint8_t**, size_t*) {
  return false;
}
