#pragma once

#include <functional>

namespace panomix {

// Runs `body` on a new thread and waits until it has returned. False when the thread
// could not be started (then `body` has not run).
bool RunOnWorkerThread(std::function<void()> body);

// Starts `body` on a new thread that nobody joins. False when it could not be started.
bool StartDetachedThread(std::function<void()> body);

}  // namespace panomix
