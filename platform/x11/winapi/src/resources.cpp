// Resources on Linux: the table the app's build links in.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "backend.h"
#include "linked_resources.h"

bool Platform::FindProgramResource(const std::string& Name, const uint8_t** Data, size_t* Size) {
  if (!SplashLinkedResources)
    return false;
  for (const TLinkedResource* R = SplashLinkedResources; R->Name; ++R) {
    // Resource names are not case-sensitive on Windows either.
    if (strcasecmp(R->Name, Name.c_str()) == 0) {
      *Data = R->Data;
      *Size = R->Size;
      return true;
    }
  }
  return false;
}
