#include "cli/ConsoleStatusSink.h"

#include <cstdio>

namespace panomix::cli {

void ConsoleStatusSink::SetStatusText(const std::string& text) {
  if (quiet_) return;
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void ConsoleStatusSink::ShowErrorAndWait(const std::string& text) {
  std::fprintf(stderr, "Cube Processor: %s\n", text.c_str());
  std::fflush(stderr);
}

// Printed even when quiet: without it an error would not say why.
void ConsoleStatusSink::ShowErrorReason(const std::string& text) {
  std::fprintf(stderr, "Cube Processor: %s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace panomix::cli
