#include "pipeline/ProgressLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/ReplacingFile.h"
#include "platform/StatusSink.h"

namespace panomix {

std::string ProgressLogPathBeside(const std::string& path) {
  const std::string folder = FolderOf(path);
  return folder + "/panomix.log";
}

bool ProgressLog::Open(const std::string& path, SharedLog* shared) {
  Close();
  openError_ = 0;
  // Non-blocking, so that a FIFO at the path refuses at once instead of waiting for a
  // reader; only a regular file is truncated. Appending, so that a line added by another
  // (the notice of an interrupt) is never written over.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    openError_ = errno;
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    openError_ = EINVAL;
    ::close(fd);
    return false;
  }
  const bool anew = shared == nullptr || !shared->started;
  if ((anew && ::ftruncate(fd, 0) != 0) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
      (log_ = ::fdopen(fd, "a")) == nullptr) {
    openError_ = errno;
    ::close(fd);
    return false;
  }
  if (shared != nullptr) shared->started = true;
  return true;
}

void ProgressLog::Close() {
  if (log_ != nullptr) std::fclose(log_);
  log_ = nullptr;
}

bool ProgressLog::WriteLine(const char* text) {
  // Once Ctrl-C has begun to end the program, its notice is the last line of the log and
  // of the status.
  return UnlessEnding([this, text] {
    if (log_ == nullptr) return;
    std::fputs(text, log_);
    std::fputc('\n', log_);
    std::fflush(log_);
  });
}

void ProgressLog::ReportProgress(const char* text) {
  if (WriteLine(text) && status_ != nullptr) status_->SetStatusText(text);
}

void ProgressLog::ReportWarning(const char* text) {
  if (status_ != nullptr) status_->ShowWarning(text);
}

void ProgressLog::ReportTilesMade(int made, int total) {
  if (status_ != nullptr) status_->ShowTileProgress(made, total);
}

void ProgressLog::ReportErrorReason(const char* text) {
  if (WriteLine(text) && status_ != nullptr) status_->ShowErrorReason(text);
}

void ProgressLog::ReportError(const char* text) {
  const bool said = WriteLine(text);
  Close();
  if (said && status_ != nullptr) status_->ShowErrorAndWait(text);
}

}  // namespace panomix
