#pragma once

#include <functional>
#include <string_view>

namespace panomix {

// The debugger's output channel. Text goes to stderr unless a sink has been installed
// (tests install one to capture what is sent).
void DebugOutput(std::string_view text);

using DebugSink = std::function<void(std::string_view)>;
// Installs `sink` (an empty function restores stderr) and returns the previous sink.
DebugSink SetDebugOutputSink(DebugSink sink);

}  // namespace panomix
