#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace panomix {

// A file written where nobody sees it and put in place of the target only by Commit, so
// that a failed or interrupted write never replaces (or leaves a partial) file under the
// target's name. Where the file system allows, the file has no name at all until Commit
// (O_TMPFILE), and even a killed program leaves nothing behind; elsewhere it is a hidden
// `.panomix-XXXXXX` file in the target's folder, which the signal handlers of
// InstallTemporaryFileCleanup remove.
//
// Only a regular file (or a name that is free) is replaced. A target that is a character
// device, a FIFO or a socket is written in place, as a shell redirection would: /dev/null
// stays a device and a FIFO's reader gets the bytes. A symbolic link is followed and the
// file it names is replaced, the link kept, as editors do; a link that names nothing is
// refused, and so is a block device, which no picture or cube file is meant to overwrite.
class ReplacingFile {
 public:
  // Whether the writer seeks back over what it wrote (the cube file fills in its offset
  // tables). Such a file bound for a device or FIFO is gathered in an unnamed temporary
  // file and handed over whole by Commit; a sequential one streams straight through.
  enum class Access { kSequential, kSeekable };

  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile() { Discard(); }

  // Creates the temporary file for binary writing, or opens the device, FIFO or socket the
  // target is. On failure `error` says why.
  bool Open(const std::string& target, std::string& error, Access access = Access::kSequential);
  // Writes to the program's standard output, as a device target is written.
  bool OpenStandardOutput(std::string& error, Access access = Access::kSequential);
  std::FILE* Stream() const { return file_; }
  bool IsOpen() const { return file_ != nullptr; }
  // True while the file being written has no name in the folder.
  bool IsUnnamed() const { return file_ != nullptr && tempPath_.empty() && sinkFd_ < 0; }
  // True when the target is written in place (a device, FIFO, socket or standard output).
  bool IsInPlace() const { return sinkFd_ >= 0; }

  // Flushes and closes the temporary file and renames it onto the target (or hands a
  // gathered file to the device it is for). On failure (a write that failed earlier
  // included) the temporary file is removed and `error` says why (errno is left at the
  // failing call's value).
  bool Commit(std::string& error);
  // Closes and removes the temporary file, leaving the target as it was. What has already
  // streamed to a device or FIFO stays written.
  void Discard();

 private:
  bool OpenReplacing(const std::string& target, std::string& error);
  bool OpenInPlace(int sinkFd, Access access, std::string& error);
  bool OpenNamed(const std::string& folder, std::string& error);
  bool AttachStream(int fd, std::string& error);
  bool LinkUnnamed(std::string& linkedPath, std::string& error);
  bool CommitInPlace(bool flushed, int flushError, std::string& error);
  void CloseSink();
  friend struct ReplacingFileStream;

  std::FILE* file_ = nullptr;
  int fd_ = -1;
  int writeError_ = 0;  // the errno of the first write that failed
  std::string target_;
  std::string tempPath_;  // empty for an unnamed file
  int slot_ = -1;         // its place among the named temporary files
  // The device, FIFO or socket written in place; fd_ is the same descriptor when the
  // bytes stream straight through, else the unnamed file that gathers them.
  int sinkFd_ = -1;
  bool ownsSink_ = false;
};

// What Open does with `target`: the path to replace (the file a link names, when it is
// one), or the reason it is written in place or refused. For the messages of commands
// that must know before they write.
struct OutputTarget {
  enum class Kind { kReplace, kInPlace, kRefused };
  Kind kind = Kind::kReplace;
  std::string path;    // kReplace: the regular file, or free name, that is replaced
  std::string reason;  // kRefused: why
};
OutputTarget ClassifyOutputTarget(const std::string& target);

// Removes the temporary files of every ReplacingFile still being written, for a program
// that ends at once in the middle of a build (nothing else is cleaned up then).
void RemoveUnfinishedReplacingFile();

// The same for a program about to end at once, from any thread: no ReplacingFile opens
// or is put in place after it, so that nothing is left behind between it and the end.
void EndReplacingFiles();

// Runs `write` unless the program has begun to end by a signal (EndReplacingFiles has
// run), holding off that end while it runs: a log line written then would land after the
// notice of the interrupt. False when it did not run.
bool UnlessEnding(const std::function<void()>& write);

// The same, safe to call from a signal handler: only unlink(2) on fixed buffers.
void RemoveTemporaryFilesFromSignalHandler();

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the named temporary files
// and then end the program as the signal would have. A signal the program ignores (as
// under nohup) stays ignored; a handler installed before is called after the removal.
void InstallTemporaryFileCleanup();

// Makes every ReplacingFile opened afterwards use a named temporary file, as on a file
// system without unnamed files. For tests of that path.
void UseNamedTemporaryFilesForTesting(bool named);

}  // namespace panomix
