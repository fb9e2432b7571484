#include "platform/ReplacingFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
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
// Held while a log line is written, and while `ending` is set: no line follows the end.
std::mutex endingLock;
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
// A name is drawn once per output file, so the system's source is asked each time rather
// than kept as hidden per-thread state.
std::string RandomTemporaryName(const std::string& folder) {
  std::random_device random;
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = folder + "/.panomix-";
  for (int i = 0; i < 6; ++i)
    name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

OutputTarget Replace(const std::string& path) {
  return {OutputTarget::Kind::kReplace, path, ""};
}

OutputTarget Refused(std::string reason) {
  return {OutputTarget::Kind::kRefused, "", std::move(reason)};
}

// What a target whose final object has `mode` gets; `path` is the file to replace.
OutputTarget ByKind(mode_t mode, const std::string& path) {
  if (S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode)) {
    return {OutputTarget::Kind::kInPlace, path, ""};
  }
  if (S_ISBLK(mode)) {
    return Refused(
        "it is a block device (a disk or a partition), which Panomix does not "
        "write over; name a file");
  }
  return Replace(path);
}

std::string LinkText(const std::string& link) {
  char text[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), text, sizeof text - 1);
  return length < 0 ? std::string("?") : std::string(text, static_cast<std::size_t>(length));
}

// A link is followed to the file it names, so that the file is replaced and the link kept.
OutputTarget ClassifyLink(const std::string& link) {
  struct stat named {};
  if (::stat(link.c_str(), &named) != 0) {
    const bool loops = errno == ELOOP;
    return Refused("it is a symbolic link to " + LinkText(link) + ", which " +
                   (loops ? "leads round in a loop" : "does not exist") +
                   "; name the file itself, or remove the link");
  }
  if (!S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) return ByKind(named.st_mode, link);
  char resolved[PATH_MAX];
  if (::realpath(link.c_str(), resolved) == nullptr) {
    return Refused("it is a symbolic link whose file cannot be found (" + SystemErrorText(errno) +
                   "); name the file itself");
  }
  return ByKind(named.st_mode, resolved);
}

// Connects to the socket at `path` as a writer; -1 with errno on failure.
int ConnectToSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int failure = errno;
    ::close(fd);
    errno = failure;
    return -1;
  }
  return fd;
}

// Opens the device, FIFO or socket at `path` for writing, without creating or emptying
// anything; a FIFO's open waits for its reader, as a shell redirection does.
int OpenInPlaceTarget(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return ConnectToSocket(path);
  return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
}

// A file with no name that gathers what a seeking writer makes for a device, in the
// temporary folder: the device's own folder (/dev) is seldom writable.
int OpenGatheringFile() {
  const char* folder = std::getenv("TMPDIR");
  const std::string dir = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/.panomix-XXXXXX";
  const int named = ::mkstemp(name.data());
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = ::write(fd, data + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Copies the whole gathered file to the sink; 0, or the errno of the step that failed.
int CopyGathered(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) != 0) return errno;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (!WriteAll(to, buffer, static_cast<std::size_t>(got))) return errno;
  }
}

}  // namespace

OutputTarget ClassifyOutputTarget(const std::string& target) {
  struct stat link {};
  if (::lstat(target.c_str(), &link) != 0) return Replace(target);
  if (S_ISLNK(link.st_mode)) return ClassifyLink(target);
  return ByKind(link.st_mode, target);
}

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
  {
    const std::lock_guard<std::mutex> hold(endingLock);
    ending.store(true);
  }
  RemoveUnfinishedReplacingFile();
}

bool UnlessEnding(const std::function<void()>& write) {
  const std::lock_guard<std::mutex> hold(endingLock);
  if (ending.load()) return false;
  write();
  return true;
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

bool ReplacingFile::Open(const std::string& target, std::string& error, Access access) {
  Discard();
  if (ending.load()) {
    error = kEndingText;
    return false;
  }
  const OutputTarget where = ClassifyOutputTarget(target);
  if (where.kind == OutputTarget::Kind::kRefused) {
    error = where.reason;
    return false;
  }
  if (where.kind == OutputTarget::Kind::kReplace) return OpenReplacing(where.path, error);
  target_ = target;
  const int sink = OpenInPlaceTarget(target);
  if (sink < 0) {
    error = SystemErrorText(errno);
    return false;
  }
  return OpenInPlace(sink, access, error);
}

bool ReplacingFile::OpenStandardOutput(std::string& error, Access access) {
  Discard();
  if (ending.load()) {
    error = kEndingText;
    return false;
  }
  target_ = "standard output";
  // A descriptor of its own, so that closing it leaves the program's standard output open.
  const int sink = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (sink < 0) {
    error = SystemErrorText(errno);
    return false;
  }
  return OpenInPlace(sink, access, error);
}

bool ReplacingFile::OpenInPlace(int sinkFd, Access access, std::string& error) {
  sinkFd_ = sinkFd;
  if (access == Access::kSequential) {
    if (AttachStream(sinkFd, error)) return true;
    sinkFd_ = -1;  // AttachStream closed it
    return false;
  }
  const int gather = OpenGatheringFile();
  if (gather < 0 || !AttachStream(gather, error)) {
    if (gather < 0) error = SystemErrorText(errno);
    CloseSink();
    return false;
  }
  return true;
}

void ReplacingFile::CloseSink() {
  if (sinkFd_ >= 0 && sinkFd_ != fd_) ::close(sinkFd_);
  sinkFd_ = -1;
}

bool ReplacingFile::CommitInPlace(bool flushed, int flushError, std::string& error) {
  int failure = 0;
  if (!flushed) {
    failure = writeError_ ? writeError_ : flushError ? flushError : EIO;
  } else if (ending.load()) {
    failure = EINTR;
  } else if (fd_ != sinkFd_) {
    failure = CopyGathered(fd_, sinkFd_);
  }
  std::fclose(file_);
  const int closeError = ::close(fd_) == 0 ? 0 : errno;
  const bool streamed = fd_ == sinkFd_;
  file_ = nullptr;
  fd_ = -1;
  if (streamed) {
    sinkFd_ = -1;
  } else if (sinkFd_ >= 0 && ::close(sinkFd_) != 0 && failure == 0) {
    failure = errno;
  }
  sinkFd_ = -1;
  if (failure == 0 && streamed) failure = closeError;
  if (failure == 0) return true;
  error = SystemErrorText(failure);
  errno = failure;
  return false;
}

bool ReplacingFile::OpenReplacing(const std::string& target, std::string& error) {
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
  if (sinkFd_ >= 0) return CommitInPlace(flushed, flushError, error);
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
  CloseSink();
  ::close(fd_);
  file_ = nullptr;
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  Unregister(slot_);
  tempPath_.clear();
}

}  // namespace panomix
