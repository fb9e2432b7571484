#pragma once

#include <cstdio>
#include <string>

namespace panomix {

// A file written under a temporary name in the target's folder and renamed onto the
// target only by Commit, so that a failed or interrupted write never replaces (or
// leaves a partial) file under the target's name.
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

  // Flushes and closes the temporary file and renames it onto the target. On failure
  // (a write that failed earlier included) the temporary file is removed and `error`
  // says why.
  bool Commit(std::string& error);
  // Closes and removes the temporary file, leaving the target as it was.
  void Discard();

 private:
  void RemoveTemporary();

  std::FILE* file_ = nullptr;
  std::string target_;
  std::string tempPath_;
};

// Removes the temporary file of every ReplacingFile still being written, for a program
// that ends at once in the middle of its builds (nothing else is cleaned up then). No
// Finished files are left as they are.
void RemoveUnfinishedReplacingFile();

// The same for a program about to end at once, from any thread: no ReplacingFile opens
// or commits after it, so that no file is left behind between it and the end.
void EndReplacingFiles();

}  // namespace panomix
