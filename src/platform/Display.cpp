/*
 * Reports a missing display from three environment variables alone, giving "" as soon as any one
 * holds non-empty text.
 */
#include "platform/Display.h"

#include <cstdlib>

namespace panomix {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

std::string MissingDisplayReason() {
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return "";
  return "there is no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is "
         "set)";
}

}  // namespace panomix
