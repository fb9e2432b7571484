#include "cli/ConsoleStatusSink.h"

#include <cstdio>

#include "cli/ProgressLine.h"

namespace panomix::cli {

// One call per line: lines of builds on other threads never cut into it.
void ConsoleStatusSink::Print(const char* lead, const std::string& text) const {
  if (line_ != nullptr) {
    line_->PrintAbove(prefix_ + lead + text);
    return;
  }
  std::fprintf(stderr, "%s%s%s\n", prefix_.c_str(), lead, text.c_str());
  std::fflush(stderr);
}

void ConsoleStatusSink::SetStatusText(const std::string& text) {
  if (quiet_) return;
  Print("", text);
  if (tiles_ && line_ != nullptr) line_->Begin(text);
}

void ConsoleStatusSink::ShowTileProgress(int made, int total) {
  if (tiles_ && line_ != nullptr && total > 0) line_->Update(static_cast<double>(made) / total);
}

void ConsoleStatusSink::ShowErrorAndWait(const std::string& text) {
  Print("Cube Processor: ", text);
}

// Printed even when quiet: without it an error would not say why.
void ConsoleStatusSink::ShowErrorReason(const std::string& text) {
  Print("Cube Processor: ", text);
}

// Printed even when quiet: a warning is about the result, not the progress.
void ConsoleStatusSink::ShowWarning(const std::string& text) {
  Print("warning: ", text);
}

}  // namespace panomix::cli
