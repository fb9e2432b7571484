#pragma once

#include <cstdio>
#include <string>

namespace panomix {

// A file written where nobody sees it and put in place of the target only by Commit, so
// that a failed or interrupted write never replaces (or leaves a partial) file under the
// target's name. Where the file system allows, the file has no name at all until Commit
// (O_TMPFILE), and even a killed program leaves nothing behind; elsewhere it is a hidden
// `.panomix-XXXXXX` file in the target's folder, which the signal handlers of
// InstallTemporaryFileCleanup remove.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile() { Discard(); }

  // Creates the temporary file for binary writing. On failure `error` says why.
  bool Open(const std::string& target, std::string& error);
  std::FILE* Stream() const { return file_; }
  bool IsOpen() const { return file_ != nullptr; }
  // True while the file being written has no name in the folder.
  bool IsUnnamed() const { return file_ != nullptr && tempPath_.empty(); }

  // Flushes and closes the temporary file and renames it onto the target. On failure
  // (a write that failed earlier included) the temporary file is removed and `error`
  // says why (errno is left at the failing call's value).
  bool Commit(std::string& error);
  // Closes and removes the temporary file, leaving the target as it was.
  void Discard();

 private:
  bool OpenNamed(const std::string& folder, std::string& error);
  bool AttachStream(int fd, std::string& error);
  bool LinkUnnamed(std::string& linkedPath, std::string& error);
  friend struct ReplacingFileStream;

  std::FILE* file_ = nullptr;
  int fd_ = -1;
  int writeError_ = 0;  // the errno of the first write that failed
  std::string target_;
  std::string tempPath_;  // empty for an unnamed file
  int slot_ = -1;         // its place among the named temporary files
};

// Removes the temporary files of every ReplacingFile still being written, for a program
// that ends at once in the middle of a build (nothing else is cleaned up then).
void RemoveUnfinishedReplacingFile();

// The same for a program about to end at once, from any thread: no ReplacingFile opens
// or is put in place after it, so that nothing is left behind between it and the end.
void EndReplacingFiles();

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
