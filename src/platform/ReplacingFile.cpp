#include "platform/ReplacingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/FileSystem.h"

namespace panomix {
namespace {

// mkstemp creates files readable by the owner only; the finished file gets the mode
// that fopen would have given it.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The temporary file being written now, if any (one build runs at a time). A fixed buffer,
// so that a program ending at once never reads a string that another thread frees.
std::mutex unfinishedMutex;
char unfinishedPath[4096] = "";

void SetUnfinished(const std::string& path) {
  std::lock_guard lock(unfinishedMutex);
  const std::size_t length = path.size() < sizeof unfinishedPath ? path.size() : 0;
  std::memcpy(unfinishedPath, path.data(), length);
  unfinishedPath[length] = '\0';
}

}  // namespace

void RemoveUnfinishedReplacingFile() {
  std::lock_guard lock(unfinishedMutex);
  if (unfinishedPath[0] != '\0') ::unlink(unfinishedPath);
  unfinishedPath[0] = '\0';
}

bool ReplacingFile::Open(const std::string& target, std::string& error) {
  Discard();
  // A hidden name of fixed length in the target's folder: the rename then stays within
  // one file system, and a target name near the length limit still leaves room for it.
  std::string temp =
      LastSeparator(target) == std::string::npos ? std::string(".") : FolderOf(target);
  temp.append("/.panomix-XXXXXX");
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = SystemErrorText(errno);
    return false;
  }
  struct stat info;
  ::fchmod(fd, ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : NewFileMode());
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    error = SystemErrorText(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  target_ = target;
  tempPath_ = std::move(temp);
  SetUnfinished(tempPath_);
  return true;
}

bool ReplacingFile::Commit(std::string& error) {
  if (file_ == nullptr) {
    error = "not open";
    return false;
  }
  errno = 0;
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  const int flushError = errno;
  const bool closed = std::fclose(file_) == 0;
  const int closeError = errno;
  file_ = nullptr;
  SetUnfinished("");
  if (!flushed || !closed) {
    error = SystemErrorText(!flushed ? (flushError ? flushError : EIO) : closeError);
    ::unlink(tempPath_.c_str());
    return false;
  }
  if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    error = SystemErrorText(errno);
    ::unlink(tempPath_.c_str());
    return false;
  }
  return true;
}

void ReplacingFile::Discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  SetUnfinished("");
  ::unlink(tempPath_.c_str());
}

}  // namespace panomix
