#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace panomix::test {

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
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);

// The lines of a text, without their line breaks.
std::vector<std::string> SplitLines(std::string_view text);

// The folder of files that tests read (tests/data).
std::string TestDataPath(std::string_view relative);

}  // namespace panomix::test
