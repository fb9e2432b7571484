#pragma once

#include <string>

#include "image/Tga.h"

namespace panomix {

struct ImageLoadError {
  std::string reason;
};

// Loads a picture into the record the pipeline uses (24-bit red, green, blue rows, top
// first), recognising the file's kind from its content: PNG or true-colour TGA. On
// failure the result is null and `why` (when given) holds the reason; a record handed in
// as `reuse` stays the caller's.
TgaImage* LoadImageFile(const char* path, TgaImage* reuse, ImageLoadError* why);

}  // namespace panomix
