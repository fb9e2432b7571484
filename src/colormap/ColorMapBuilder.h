#pragma once

#include <string>

namespace panomix {

class ColorMap;
class MessageBuffer;

// Builds the cube file's colour map from the sample images that an INI section names.
class ColorMapBuilder {
 public:
  // The new map (one reference, owned by the caller), or null with the reason in `message`.
  ColorMap* Build(const std::string& iniPath, const char* section, MessageBuffer& message);
};

}  // namespace panomix
