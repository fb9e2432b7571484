#include "platform/ReplacingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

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

// The temporary files being written now, by every build of the process. Creating,
// renaming and removing one all happen under the lock, so that a program ending at once
// finds each file either registered and unfinished or finished under its target name,
// never between the two.
std::mutex unfinishedMutex;
std::multiset<std::string> unfinishedPaths;
bool closing = false;  // the program is ending: no file is made or renamed any more

void RemoveUnfinishedPaths() {
  for (const std::string& path : unfinishedPaths)
    ::unlink(path.c_str());
  unfinishedPaths.clear();
}

}  // namespace

void RemoveUnfinishedReplacingFile() {
  std::lock_guard lock(unfinishedMutex);
  RemoveUnfinishedPaths();
}

void EndReplacingFiles() {
  std::lock_guard lock(unfinishedMutex);
  RemoveUnfinishedPaths();
  closing = true;
}

bool ReplacingFile::Open(const std::string& target, std::string& error) {
  Discard();
  // A hidden name of fixed length in the target's folder: the rename then stays within
  // one file system, and a target name near the length limit still leaves room for it.
  std::string temp =
      LastSeparator(target) == std::string::npos ? std::string(".") : FolderOf(target);
  temp.append("/.panomix-XXXXXX");
  std::unique_lock lock(unfinishedMutex);
  if (closing) {
    error = "the program is ending";
    return false;
  }
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = SystemErrorText(errno);
    return false;
  }
  unfinishedPaths.insert(temp);
  lock.unlock();
  struct stat info;
  ::fchmod(fd, ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : NewFileMode());
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    error = SystemErrorText(errno);
    ::close(fd);
    tempPath_ = std::move(temp);
    RemoveTemporary();
    return false;
  }
  target_ = target;
  tempPath_ = std::move(temp);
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
  if (!flushed || !closed) {
    error = SystemErrorText(!flushed ? (flushError ? flushError : EIO) : closeError);
    RemoveTemporary();
    return false;
  }
  std::lock_guard lock(unfinishedMutex);
  const auto registered = unfinishedPaths.find(tempPath_);
  if (closing || registered == unfinishedPaths.end()) {
    error = "the program is ending";  // the file was removed already
    return false;
  }
  unfinishedPaths.erase(registered);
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
  RemoveTemporary();
}

void ReplacingFile::RemoveTemporary() {
  std::lock_guard lock(unfinishedMutex);
  const auto registered = unfinishedPaths.find(tempPath_);
  if (registered == unfinishedPaths.end()) return;  // removed at the program's end
  unfinishedPaths.erase(registered);
  ::unlink(tempPath_.c_str());
}

}  // namespace panomix
