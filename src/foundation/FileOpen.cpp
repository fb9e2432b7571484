/*
 * Opens a path as a read-only stdio stream. It does so only after fstat on the already opened
 * descriptor confirms a regular file, so the check and the reads concern the same file.
 */
#include "foundation/FileOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace panomix {

std::FILE* OpenRegularFile(const char* path, int& error) {
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
    ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    error = kNotRegularFile;
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The descriptor is blocking again by this point. On success the FILE owns it, so it is closed
  // here only when fdopen fails.
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    error = errno;
    ::close(fd);
  }
  return file;
}

// kNotRegularFile gets its own text; any other value is taken as an errno.
const char* OpenFailureText(int error) {
  if (error == kNotRegularFile) return "not a regular file (a folder, FIFO or device)";
  return std::strerror(error);
}

}  // namespace panomix
