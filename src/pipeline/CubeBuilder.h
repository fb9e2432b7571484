#pragma once

#include <string>

namespace panomix {

class BuildContext;
class ColorMap;
class Cube;

// Builds one cube from one "Cube_%d" section of a cube specifier.
class CubeBuilder {
 public:
  // The new cube (one reference, owned by the caller), or null with the reason in the
  // context's message buffer. Faces are found from the cube specifier's folder, and tiled
  // in the context's scratch buffer.
  Cube* Build(BuildContext& context, const char* section, ColorMap& colorMap);
};

}  // namespace panomix
