#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// What the builds of one command say when Ctrl-C (or SIGTERM, SIGHUP) ends them: the
// unfinished cube files are gone by then, so "interrupted; nothing was written" goes to
// stderr and, as the last line, to the log of every build under way. Builds on several
// threads report to one object; the signal thread reads it.
namespace panomix::cli {

inline constexpr const char* kInterruptedLine = "interrupted; nothing was written";

class InterruptReport {
 public:
  // A build whose log is `logPath` has started, or has ended having written its cube file
  // or not.
  void Started(const std::string& logPath);
  void Ended(const std::string& logPath, bool written);

  // Says it, on stderr and in the logs of the builds under way. For the signal thread.
  void Say();

 private:
  std::mutex mutex_;
  std::vector<std::string> underWay_;
  std::size_t written_ = 0;
};

}  // namespace panomix::cli
