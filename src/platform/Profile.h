#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Profile (INI) files: "[section]" lines, "key=value" lines, ';' comment lines.
// Section and key names compare without regard to case and the first match wins;
// white space around names and values is trimmed and a value in matching quotes is
// unquoted. CRLF, LF or (in a file without LF) CR line ends, a UTF-8 byte order mark and
// UTF-16 text with its byte order mark are accepted.
namespace panomix {

// The largest profile file read. Cube specifiers hold a few hundred lines, and one of
// 5,000 cubes with every key written (about 800 bytes a cube) stays under 4 MiB; a file
// far larger is no specifier, and reading it would only cost memory and time.
inline constexpr std::size_t kMaxProfileBytes = std::size_t{4} << 20;

// One section line (`key` empty) or key line of a profile file, with its 1-based line
// number; a key before the first section has an empty `section`.
struct ProfileEntry {
  std::string section;
  std::string key;
  int line = 0;
};

// A key's value as written (unquoted) and its 1-based line.
struct ProfileValue {
  std::string text;
  int line = 0;
};

// A profile file read and parsed once; its lookups are those of the functions below.
class Profile {
 public:
  Profile();
  ~Profile();
  Profile(Profile&&) noexcept;
  Profile& operator=(Profile&&) noexcept;

  // Reads and parses the file at `path`. False when it cannot be opened, is no regular
  // file or is larger than kMaxProfileBytes; every lookup then gives its default, and
  // LoadProblem says why (empty for a file that cannot be opened).
  bool Load(const std::string& path);
  const std::string& LoadProblem() const { return problem_; }
  // Parses `text` as the contents of a profile file, as Load does once it has read one.
  void Parse(std::string text);
  bool Loaded() const { return parsed_ != nullptr; }
  // The path handed to Load.
  const std::string& Path() const { return path_; }

  // Every section and key line of the file in order, for checks that look at what the
  // lookups never see (names nobody reads, a section written twice).
  std::vector<ProfileEntry> Entries() const;

  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view defaultValue) const;
  // The key's value and its 1-based line; empty when the key, its section or the file is
  // missing.
  std::optional<ProfileValue> Value(std::string_view section, std::string_view key) const;
  std::int32_t GetInt(std::string_view section, std::string_view key,
                      std::int32_t defaultValue) const;
  // The names of the file's sections as written, in their order (a name may come twice).
  std::vector<std::string_view> SectionNames() const;

 private:
  struct Parsed;
  void LoadParsed(std::string text);
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

  std::string path_;
  std::string problem_;
  std::unique_ptr<Parsed> parsed_;
};

// The key's value, or `defaultValue` when the key, its section or the file is missing.
std::string ProfileGetString(std::string_view section, std::string_view key,
                             std::string_view defaultValue, const std::string& path);

// The key's integer value: `defaultValue` when the key is missing or its value is
// empty; otherwise an optional sign and the leading decimal digits (0 when there are
// none), limited to the signed 32-bit range.
std::int32_t ProfileGetInt(std::string_view section, std::string_view key,
                           std::int32_t defaultValue, const std::string& path);

// Sets the key's value: the key's line is rewritten in place, or a line is added at the
// end of its section; the section and the file are created as needed. Every other byte
// of the file stays as it was. False when the file could not be written.
bool ProfileWriteString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path);

}  // namespace panomix
