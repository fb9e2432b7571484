#pragma once

#include <string>

#include "platform/StatusSink.h"

namespace panomix::cli {

// The command line's status line and error box: progress lines and errors on stderr.
// Nobody is asked to dismiss an error, so it returns at once.
class ConsoleStatusSink final : public StatusSink {
 public:
  explicit ConsoleStatusSink(bool quiet) : quiet_(quiet) {}
  void SetStatusText(const std::string& text) override;
  void ShowErrorAndWait(const std::string& text) override;
  void ShowErrorReason(const std::string& text) override;

 private:
  bool quiet_;
};

}  // namespace panomix::cli
