#pragma once

#include <string>

#include "pixel/PixelFormat.h"

namespace panomix {

class BuildContext;
class ColorMap;
class Cube;

// Whether tiles of `format` can be made from faces of `layout` (kLayout555 for 16-bit
// faces, kLayout888 for 24 and 32 bits).
bool FormatCanBeMadeFrom(CubeFormat format, PixelLayout layout);

// Builds one cube from one "Cube_%d" section of a cube specifier.
class CubeBuilder {
 public:
  // The new cube (one reference, owned by the caller), or null with the reason in the
  // context's message buffer. Faces are found from the cube specifier's folder, and tiled
  // in the context's scratch buffer.
  Cube* Build(BuildContext& context, const char* section, ColorMap& colorMap);
};

}  // namespace panomix
