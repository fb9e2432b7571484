#pragma once

#include <string>

namespace panomix {

class ColorMap;
class Cube;
class MessageBuffer;

// Builds one cube from one "Cube_%d" section of a cube specifier.
class CubeBuilder {
 public:
  // The new cube (one reference, owned by the caller), or null with the reason in `message`.
  Cube* Build(const std::string& iniPath, const char* section, MessageBuffer& message,
              ColorMap& colorMap);
};

}  // namespace panomix
