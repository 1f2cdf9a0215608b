// A --picture file read into the picture class, by the same rules as the embedded picture.
#pragma once
#include <memory>
#include <string>

#include "se_pngimage.h"

// The picture in the PNG file at Path, or empty with *Error naming the file and what is wrong
// (the system's reason, or the reader's). Only regular files are read, and only up to the end of
// the PNG data; a picture too large for the reader or a window is refused from its header.
std::unique_ptr<TsePngImage> ReadPictureFile(const std::string& Path, std::string* Error);
