/*
 * Sends debug text to one shared sink, or to stderr when no sink is set. A single mutex orders
 * writes and sink swaps across threads.
 */
#include "foundation/DebugOutput.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace panomix {
namespace {

std::mutex sinkMutex;
DebugSink& CurrentSink() {
  static DebugSink sink;
  return sink;
}

}  // namespace

void DebugOutput(std::string_view text) {
  std::lock_guard lock(sinkMutex);
  if (CurrentSink()) {
    // The sink runs while the lock is held, so it must not call DebugOutput or SetDebugOutputSink
    // itself.
    CurrentSink()(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

DebugSink SetDebugOutputSink(DebugSink sink) {
  std::lock_guard lock(sinkMutex);
  return std::exchange(CurrentSink(), std::move(sink));
}

}  // namespace panomix
