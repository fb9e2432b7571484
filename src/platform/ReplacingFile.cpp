#include "platform/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>

#include "platform/FileSystem.h"

namespace panomix {
namespace {

// mkstemp creates files readable by the owner only; the finished file gets the mode
// that fopen would have given it, or the mode of the file it replaces.
mode_t NewFileMode(const std::string& target) {
  struct stat info;
  if (::stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string FolderForTemporary(const std::string& target) {
  return LastSeparator(target) == std::string::npos ? std::string(".") : FolderOf(target);
}

std::atomic<bool> namedForTesting{false};

// The named temporary files being written now, in fixed buffers, so that a signal
// handler (or a program ending at once) never reads a string another thread frees. A
// slot is free (0), being filled (1) or holds a path (2).
constexpr int kSlots = 64;
constexpr std::size_t kSlotPathSize = 4096;
// Initialised in full, so that the table is constant-initialised (zero pages the program
// never touches until a slot is used) instead of being written at every start.
struct Slot {
  std::atomic<int> state{0};
  char path[kSlotPathSize] = {};
};
constinit Slot slots[kSlots];

// Set once the program has begun to end at once: no file opens or is put in place after.
std::atomic<bool> ending{false};
constexpr const char* kEndingText = "the program is ending (interrupted)";

int Register(const std::string& path) {
  if (path.size() >= kSlotPathSize) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!slots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].state.store(2);
    return i;
  }
  return -1;
}

void Unregister(int& slot) {
  if (slot >= 0) slots[slot].state.store(0);
  slot = -1;
}

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[3];

int SignalIndex(int signal) {
  for (int i = 0; i < 3; ++i)
    if (kCleanedSignals[i] == signal) return i;
  return -1;
}

void OnTerminatingSignal(int signal, siginfo_t* info, void* context) {
  const int saved = errno;
  RemoveTemporaryFilesFromSignalHandler();
  const int index = SignalIndex(signal);
  const struct sigaction& previous = previousActions[index];
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
  } else {
    // End as the signal would have, so that the parent sees the signal, not an exit code.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }
  errno = saved;
}

// A random hidden name for linking the unnamed file into its folder before the rename.
std::string RandomTemporaryName(const std::string& folder) {
  static thread_local std::mt19937 random{std::random_device{}()};
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = folder + "/.panomix-";
  for (int i = 0; i < 6; ++i)
    name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

}  // namespace

// The stream's own write and seek, so that the errno of a write that failed inside a
// buffered fwrite (a full disk, say) is kept for Commit's message.
struct ReplacingFileStream {
  static ssize_t Write(void* cookie, const char* data, std::size_t size) {
    auto* file = static_cast<ReplacingFile*>(cookie);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t wrote = ::write(file->fd_, data + done, size - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        if (file->writeError_ == 0) file->writeError_ = wrote < 0 ? errno : ENOSPC;
        return done > 0 ? static_cast<ssize_t>(done) : -1;
      }
      done += static_cast<std::size_t>(wrote);
    }
    return static_cast<ssize_t>(done);
  }
  static int Seek(void* cookie, off64_t* offset, int whence) {
    const off64_t at = ::lseek64(static_cast<ReplacingFile*>(cookie)->fd_, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
  }
  static int Close(void*) { return 0; }  // the descriptor is closed by its owner
};

void RemoveTemporaryFilesFromSignalHandler() {
  for (Slot& slot : slots) {
    if (slot.state.load() == 2) ::unlink(slot.path);
  }
}

void EndReplacingFiles() {
  ending.store(true);
  RemoveUnfinishedReplacingFile();
}

void RemoveUnfinishedReplacingFile() {
  for (Slot& slot : slots) {
    int expected = 2;
    if (slot.state.compare_exchange_strong(expected, 1)) {
      ::unlink(slot.path);
      slot.state.store(0);
    }
  }
}

void InstallTemporaryFileCleanup() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  for (int i = 0; i < 3; ++i) {
    struct sigaction action {};
    action.sa_sigaction = OnTerminatingSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ::sigaction(kCleanedSignals[i], nullptr, &previous);
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
    previousActions[i] = previous;
    ::sigaction(kCleanedSignals[i], &action, nullptr);
  }
}

void UseNamedTemporaryFilesForTesting(bool named) {
  namedForTesting = named;
}

bool ReplacingFile::OpenNamed(const std::string& folder, std::string& error) {
  // A hidden name of fixed length in the target's folder: the rename then stays within
  // one file system, and a target name near the length limit still leaves room for it.
  std::string temp = folder + "/.panomix-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = SystemErrorText(errno);
    return false;
  }
  slot_ = Register(temp);
  if (ending.load()) {
    ::unlink(temp.c_str());
    Unregister(slot_);
    ::close(fd);
    error = kEndingText;
    return false;
  }
  ::fchmod(fd, NewFileMode(target_));
  if (!AttachStream(fd, error)) {
    ::unlink(temp.c_str());
    Unregister(slot_);
    return false;
  }
  tempPath_ = std::move(temp);
  return true;
}

bool ReplacingFile::AttachStream(int fd, std::string& error) {
  fd_ = fd;
  writeError_ = 0;
  file_ = ::fopencookie(
      this, "wb",
      {nullptr, ReplacingFileStream::Write, ReplacingFileStream::Seek, ReplacingFileStream::Close});
  if (file_ != nullptr) return true;
  error = SystemErrorText(errno);
  ::close(fd);
  fd_ = -1;
  return false;
}

bool ReplacingFile::Open(const std::string& target, std::string& error) {
  Discard();
  if (ending.load()) {
    error = kEndingText;
    return false;
  }
  target_ = target;
  const std::string folder = FolderForTemporary(target);
  if (!namedForTesting) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, NewFileMode(target));
      return AttachStream(fd, error);
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      // The folder itself is the trouble (missing, not writable, full): the named file
      // would fail for the same reason.
      error = SystemErrorText(errno);
      return false;
    }
  }
  return OpenNamed(folder, error);
}

bool ReplacingFile::LinkUnnamed(std::string& linkedPath, std::string& error) {
  // linkat of a descriptor by its /proc path needs no privilege, unlike AT_EMPTY_PATH.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  const std::string folder = FolderForTemporary(target_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    linkedPath = RandomTemporaryName(folder);
    slot_ = Register(linkedPath);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, linkedPath.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    const int failure = errno;
    Unregister(slot_);
    if (failure != EEXIST) {
      error = SystemErrorText(failure);
      errno = failure;
      return false;
    }
  }
  error = SystemErrorText(EEXIST);
  return false;
}

bool ReplacingFile::Commit(std::string& error) {
  if (file_ == nullptr) {
    error = "not open";
    return false;
  }
  errno = 0;
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  const int flushError = errno;
  std::string linkedPath = tempPath_;
  const bool linked = !flushed || !tempPath_.empty() || LinkUnnamed(linkedPath, error);
  const int linkError = errno;
  const bool streamClosed = std::fclose(file_) == 0;
  const bool closed = ::close(fd_) == 0 && streamClosed;
  const int closeError = errno;
  file_ = nullptr;
  fd_ = -1;
  int failure = 0;
  if (!flushed) {
    failure = writeError_ ? writeError_ : flushError ? flushError : EIO;
  } else if (!linked) {
    failure = linkError;
  } else if (!closed) {
    failure = closeError;
  } else if (ending.load()) {
    failure = EINTR;
  } else if (std::rename(linkedPath.c_str(), target_.c_str()) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    if (linked && !linkedPath.empty()) ::unlink(linkedPath.c_str());
    if (flushed && !linked) {
      // `error` already says why the link failed.
    } else {
      error = SystemErrorText(failure);
    }
    Unregister(slot_);
    tempPath_.clear();
    errno = failure;
    return false;
  }
  Unregister(slot_);
  tempPath_.clear();
  return true;
}

void ReplacingFile::Discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  ::close(fd_);
  file_ = nullptr;
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  Unregister(slot_);
  tempPath_.clear();
}

}  // namespace panomix
