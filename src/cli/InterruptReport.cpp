#include "cli/InterruptReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace panomix::cli {
namespace {

// Adds the line to a log that is there; creates none, follows no link, and waits for no
// FIFO.
void AppendToLog(const std::string& logPath, const std::string& line) {
  const int fd = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t wrote = ::write(fd, text.data(), text.size());
  }
  ::close(fd);
}

}  // namespace

void InterruptReport::Started(const std::string& logPath) {
  const std::lock_guard<std::mutex> lock(mutex_);
  underWay_.push_back(logPath);
}

void InterruptReport::Ended(const std::string& logPath, bool written) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto at = std::find(underWay_.begin(), underWay_.end(), logPath);
  if (at != underWay_.end()) underWay_.erase(at);
  if (written) ++written_;
}

void InterruptReport::Say() {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& logPath : underWay_)
    AppendToLog(logPath, kInterruptedLine);
  // The cube files of a batch's builds that ended before stay, and are said to.
  if (written_ == 0) {
    std::fprintf(stderr, "%s\n", kInterruptedLine);
  } else {
    std::fprintf(stderr, "%s by the builds under way; the %zu cube file%s written before stay\n",
                 kInterruptedLine, written_, written_ == 1 ? "" : "s");
  }
  std::fflush(stderr);
}

}  // namespace panomix::cli
