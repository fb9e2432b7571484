#include "build/CubeBuilder.h"

#include "build/MessageBuffer.h"

namespace panomix {

// Face assembly and tiling have not landed yet; until then every cube fails here.
Cube* CubeBuilder::Build(const std::string& /*iniPath*/, const char* section,
                         MessageBuffer& message, ColorMap& /*colorMap*/) {
  message.Format("cannot build %s: not available yet", section);
  return nullptr;
}

}  // namespace panomix
