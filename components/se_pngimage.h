// The PNG picture under the name the components use.
#pragma once
#include "pngimage.h"

class TsePngImage : public TPngImage {
  SPLASH_CLASS(TsePngImage)
};
