#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/BaseObject.h"

namespace panomix::test {

// Holds one reference of a counted object and gives it up on destruction.
struct ReleaseObject {
  void operator()(BaseObject* object) const {
    if (object != nullptr) object->Release();
  }
};
template <typename T>
using Held = std::unique_ptr<T, ReleaseObject>;

// An open stdio file, closed on destruction.
struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

// A fresh folder under the system's temporary folder, removed with all its contents
// when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Restores the current directory when it goes out of scope.
class CurrentDirectoryGuard {
 public:
  CurrentDirectoryGuard();
  ~CurrentDirectoryGuard();

 private:
  std::string saved_;
};

void WriteFile(const std::string& path, std::string_view content);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& content);
std::string ReadFileText(const std::string& path);

// `word` quoted for the shell, whatever it holds.
std::string ShellQuoted(const std::string& word);

// The shell's exit status of `command`, or -1 when it did not exit.
int RunShell(const std::string& command);

// How a program ended and what it wrote.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args`, its standard output and error gathered in files of `dir`.
ProgramRun RunProgramIn(const TempDir& dir, const std::string& program,
                        const std::vector<std::string>& args);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);

// The lines of a text, without their line breaks.
std::vector<std::string> SplitLines(std::string_view text);

// One row of a tab-separated table whose first line names its columns: a column's field
// by name, empty where the row has none.
class TableRow {
 public:
  TableRow(const std::map<std::string, std::size_t>& columns, std::vector<std::string> fields)
      : columns_(&columns), fields_(std::move(fields)) {}
  std::string operator()(const char* column) const;

 private:
  const std::map<std::string, std::size_t>* columns_;
  std::vector<std::string> fields_;
};

// Calls `row` for each non-empty line after the first of a tab-separated table (the
// manifests of tests/data).
void ForEachTableRow(std::string_view text, const std::function<void(const TableRow&)>& row);

// The folder of files that tests read (tests/data).
std::string TestDataPath(std::string_view relative);

}  // namespace panomix::test
