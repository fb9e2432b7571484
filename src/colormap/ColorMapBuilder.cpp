#include "colormap/ColorMapBuilder.h"

#include "build/MessageBuffer.h"

namespace panomix {

// The quantising builder has not landed yet; until then every build stops here.
ColorMap* ColorMapBuilder::Build(const std::string& /*iniPath*/, const char* section,
                                 MessageBuffer& message) {
  message.Format("cannot build the colour map of section %s: not available yet", section);
  return nullptr;
}

}  // namespace panomix
