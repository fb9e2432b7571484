#pragma once

#include <string>

namespace panomix {

// Why a window cannot be opened here, or "" when it can: the desktop toolkit aborts the
// program when it finds no display, so the programs ask first and say what to do instead.
// A display is there when DISPLAY or WAYLAND_DISPLAY is set, or when QT_QPA_PLATFORM names
// a platform (offscreen, say) that needs none.
std::string MissingDisplayReason();

}  // namespace panomix
