/*
 * Supplies the file, folder and process helpers the tests share. It gives a temporary folder that
 * is removed with its contents, a guard that restores the working directory, and whole-file reads
 * and writes. It also builds shell-quoted command lines whose output is captured in files, and
 * reads tab-separated tables by the column names on their first line. Failures to create or write
 * a file are reported to the running test with ADD_FAILURE rather than thrown.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/FileSystem.h"

namespace panomix::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp fills in the XXXXXX inside pattern
  // itself, which is why path_ is copied from it only afterwards.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/panomix-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary folder";
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are swallowed so that the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

CurrentDirectoryGuard::CurrentDirectoryGuard() : saved_(GetCurrentDirectory()) {}
CurrentDirectoryGuard::~CurrentDirectoryGuard() {
  SetCurrentDirectory(saved_);
}

void WriteFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // The stream's state after the write catches a file that could not be opened as well as a short
  // write.
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& content) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each embedded single quote closes the quoting, adds an escaped quote and reopens it, so it's
// becomes 'it'\''s'.
std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  // A process ended by a signal has no exit status and yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramRun RunProgramIn(const TempDir& dir, const std::string& program,
                        const std::vector<std::string>& args) {
  std::string command = ShellQuoted(program);
  for (const std::string& arg : args)
    command += " " + ShellQuoted(arg);
  // The same two file names are used on every call, so each run overwrites the previous run's
  // output.
  const std::string out = dir / "program-stdout.txt", err = dir / "program-stderr.txt";
  ProgramRun run;
  run.status = RunShell(command + " >" + ShellQuoted(out) + " 2>" + ShellQuoted(err));
  run.out = ReadFileText(out);
  run.err = ReadFileText(err);
  return run;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  const std::string text = ReadFileText(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  // A final newline adds no empty line, but blank lines inside the text are kept: a, newline,
  // newline, b, newline gives "a", "" and "b", and empty text gives no lines.
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', pos);
    // There is always at least one field, one more than the number of tabs, so a line ending in a
    // tab ends with an empty field.
    fields.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
    if (tab == std::string::npos) return fields;
    pos = tab + 1;
  }
}

}  // namespace

std::string TableRow::operator()(const char* column) const {
  const auto found = columns_->find(column);
  // An unknown column, or a row shorter than the header, yields an empty string.
  return found != columns_->end() && found->second < fields_.size() ? fields_[found->second]
                                                                    : std::string();
}

void ForEachTableRow(std::string_view text, const std::function<void(const TableRow&)>& row) {
  const std::vector<std::string> lines = SplitLines(text);
  if (lines.empty()) return;
  std::map<std::string, std::size_t> columns;
  const std::vector<std::string> names = SplitTabs(lines[0]);
  for (std::size_t i = 0; i < names.size(); ++i)
    columns[names[i]] = i;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    // TableRow keeps a pointer to columns, which lives only for this call, so a row must not be
    // kept past the callback.
    if (!lines[n].empty()) row(TableRow(columns, SplitTabs(lines[n])));
  }
}

std::string TestDataPath(std::string_view relative) {
  return std::string(PANOMIX_TEST_DATA_DIR) + "/" + std::string(relative);
}

}  // namespace panomix::test
