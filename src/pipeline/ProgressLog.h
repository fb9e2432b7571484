#pragma once

#include <cstdio>
#include <string>

#include "foundation/ProgressReporter.h"

namespace panomix {

class StatusSink;

// Where the log of a build goes: in the folder of its INI, or beside the cube file of a
// build from photos, whose absolute path is `path`.
std::string ProgressLogPathBeside(const std::string& path);

// One folder's log across the builds of a batch: the first build to open it starts it
// anew, the later ones add their lines after it, so that every build's lines stay.
struct SharedLog {
  bool started = false;
};

// One build's reports: each line goes to its log file "panomix.log" (when open) and to
// its status line; errors also to its error box.
class ProgressLog final : public ProgressReporter {
 public:
  explicit ProgressLog(StatusSink* status = nullptr) : status_(status) {}
  ~ProgressLog() override { Close(); }
  ProgressLog(const ProgressLog&) = delete;
  ProgressLog& operator=(const ProgressLog&) = delete;

  // Closes a log left open and opens `path` for writing, truncated, unless `shared` was
  // started by an earlier build: then the lines are added after its own. A symbolic link
  // at `path` is not followed (a link planted in a shared folder would have its target
  // overwritten), and only a regular file is written. On failure OpenError says why.
  bool Open(const std::string& path, SharedLog* shared = nullptr);
  // The errno of the failed Open: ELOOP for a symbolic link, ENXIO or EINVAL for a FIFO
  // or device.
  int OpenError() const { return openError_; }
  void Close();
  bool IsOpen() const { return log_ != nullptr; }

  // Logs `text` as one line (flushed at once) and shows it in the status line.
  void ReportProgress(const char* text) override;
  // Shows `text` as a warning; the log file never holds it.
  void ReportWarning(const char* text) override;
  // Passes the count on to the status sink; the log file never holds it.
  void ReportTilesMade(int made, int total) override;

  // Logs `text`, the reason for an error about to be reported, and shows it as such.
  void ReportErrorReason(const char* text);

  // Logs `text`, then closes the log (later reports of the build reach only the status
  // line and error boxes), shows it in the status line and in the error box, and returns
  // when the error box has been closed.
  void ReportError(const char* text);

 private:
  // False, writing nothing, once the program has begun to end by a signal.
  bool WriteLine(const char* text);

  std::FILE* log_ = nullptr;
  StatusSink* status_ = nullptr;
  int openError_ = 0;
};

}  // namespace panomix
