#pragma once

#include <string>
#include <utility>

#include "platform/StatusSink.h"

namespace panomix::cli {

class ProgressLine;

// The command line's status line and error box: progress lines and errors on stderr.
// Nobody is asked to dismiss an error, so it returns at once. Each line starts with
// `prefix` (builds running at once say whose line it is); each is written whole. With a
// progress line, the lines go above it, and with `tiles` each status line is the work the
// progress line shows, with the share of the cube's tiles made as its percent.
class ConsoleStatusSink final : public StatusSink {
 public:
  explicit ConsoleStatusSink(bool quiet, std::string prefix = std::string(),
                             ProgressLine* line = nullptr, bool tiles = false)
      : quiet_(quiet), prefix_(std::move(prefix)), line_(line), tiles_(tiles) {}
  void SetStatusText(const std::string& text) override;
  void ShowErrorAndWait(const std::string& text) override;
  void ShowErrorReason(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  void ShowTileProgress(int made, int total) override;

 private:
  void Print(const char* lead, const std::string& text) const;

  bool quiet_;
  std::string prefix_;
  ProgressLine* line_;
  bool tiles_;
};

}  // namespace panomix::cli
