#pragma once

#include <functional>

namespace panomix {

// Starts `body` on a new thread that nobody joins. False when it could not be started.
bool StartDetachedThread(std::function<void()> body);

}  // namespace panomix
