#pragma once

#include <string>
#include <utility>

#include "platform/StatusSink.h"

namespace panomix::cli {

// The command line's status line and error box: progress lines and errors on stderr.
// Nobody is asked to dismiss an error, so it returns at once. Each line starts with
// `prefix` (builds running at once say whose line it is); each is written whole.
class ConsoleStatusSink final : public StatusSink {
 public:
  explicit ConsoleStatusSink(bool quiet, std::string prefix = std::string())
      : quiet_(quiet), prefix_(std::move(prefix)) {}
  void SetStatusText(const std::string& text) override;
  void ShowErrorAndWait(const std::string& text) override;
  void ShowErrorReason(const std::string& text) override;
  void ShowWarning(const std::string& text) override;

 private:
  void Print(const char* lead, const std::string& text) const;

  bool quiet_;
  std::string prefix_;
};

}  // namespace panomix::cli
