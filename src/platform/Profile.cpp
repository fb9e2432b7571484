#include "platform/Profile.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/FileOpen.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "platform/ReplacingFile.h"

namespace panomix {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum class LineKind { kOther, kSection, kKey };

struct ProfileLine {
  std::size_t begin = 0;    // first byte of the line's text
  std::size_t textEnd = 0;  // end of the text, before the line break
  std::size_t end = 0;      // after the line break
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed (quotes kept)
};

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  out.clear();
  char buffer[8192];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    out.append(buffer, got);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

// Reads at most kMaxProfileBytes of an open regular file. False when it holds more.
bool ReadBoundedFile(std::FILE* file, std::string& out) {
  out.clear();
  char buffer[8192];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (out.size() + got > kMaxProfileBytes) return false;
    out.append(buffer, got);
  }
  if (std::ferror(file)) out.clear();
  return true;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Text saved as UTF-16 with a byte order mark (as Windows editors offer) becomes UTF-8;
// any other text is left as it is.
std::string FromUtf16WithMark(std::string text) {
  if (text.size() < 2) return text;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const bool little = byte(0) == 0xFF && byte(1) == 0xFE;
  const bool big = byte(0) == 0xFE && byte(1) == 0xFF;
  if (!little && !big) return text;
  std::string out;
  for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
    std::uint32_t unit = little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < text.size()) {
      const std::uint32_t low =
          little ? byte(i + 2) | (byte(i + 3) << 8) : (byte(i + 2) << 8) | byte(i + 3);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, unit);
  }
  return out;
}

ProfileLine ClassifyLine(std::string_view text, std::size_t begin, std::size_t textEnd,
                         std::size_t end) {
  ProfileLine line{begin, textEnd, end, LineKind::kOther, {}, {}};
  const std::string_view trimmed = TrimBlanks(text.substr(begin, textEnd - begin));
  if (trimmed.empty() || trimmed.front() == ';') return line;
  if (trimmed.front() == '[') {
    std::string_view name = trimmed.substr(1);
    const std::size_t close = name.find(']');
    if (close != std::string_view::npos) name = name.substr(0, close);
    line.kind = LineKind::kSection;
    line.name = TrimBlanks(name);
    return line;
  }
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return line;
  line.kind = LineKind::kKey;
  line.name = TrimBlanks(trimmed.substr(0, equals));
  line.value = TrimBlanks(trimmed.substr(equals + 1));
  return line;
}

std::vector<ProfileLine> SplitLines(std::string_view text) {
  std::vector<ProfileLine> lines;
  std::size_t pos =
      text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  // A file without a single LF was saved with CR line ends (old Mac editors).
  const char lineEnd = text.find('\n') == std::string_view::npos ? '\r' : '\n';
  while (pos < text.size()) {
    std::size_t newline = text.find(lineEnd, pos);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    std::size_t textEnd = newline == std::string_view::npos ? text.size() : newline;
    if (textEnd > pos && text[textEnd - 1] == '\r') --textEnd;
    lines.push_back(ClassifyLine(text, pos, textEnd, end));
    pos = end;
  }
  return lines;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

struct KeyLocation {
  std::optional<std::size_t> section;  // index of the section's header line
  std::optional<std::size_t> key;      // index of the key's line
  std::size_t sectionEnd = 0;          // index after the section's last line
};

KeyLocation Locate(const std::vector<ProfileLine>& lines, std::string_view section,
                   std::string_view key) {
  KeyLocation where;
  std::size_t i = 0;
  for (; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::kSection && EqualsIgnoreCase(lines[i].name, section)) break;
  }
  if (i == lines.size()) return where;
  where.section = i;
  for (++i; i < lines.size() && lines[i].kind != LineKind::kSection; ++i) {
    if (!where.key && lines[i].kind == LineKind::kKey && EqualsIgnoreCase(lines[i].name, key)) {
      where.key = i;
    }
  }
  where.sectionEnd = i;
  return where;
}

// The line end a file already uses, so that lines added to it end alike: CRLF, CR alone
// (in a file without LF, which is read as one of CR line ends), or LF.
std::string LineEndOf(std::string_view text) {
  if (text.find("\r\n") != std::string_view::npos) return "\r\n";
  if (text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos) {
    return "\r";
  }
  return "\n";
}

// Replaces `path` with `content` through a temporary file, so that a failed write
// never leaves a half-written profile behind.
bool ReplaceFile(const std::string& path, const std::string& content) {
  ReplacingFile file;
  std::string error;
  if (!file.Open(path, error)) return false;
  if (std::fwrite(content.data(), 1, content.size(), file.Stream()) != content.size()) return false;
  return file.Commit(error);
}

// A name folded to lower case, as lookups compare names.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    c = FoldAscii(c);
  return folded;
}

// Where each value a lookup can find stands: the first key of each name in the first
// section of each name, as Locate finds them. Built once, so that a lookup costs the same
// however long the file is.
using KeyIndex = std::unordered_map<std::string, std::size_t>;

std::string IndexKey(std::string_view section, std::string_view key) {
  std::string joined = Folded(section);
  joined += '\0';
  joined += Folded(key);
  return joined;
}

KeyIndex IndexKeys(const std::vector<ProfileLine>& lines) {
  KeyIndex index;
  std::unordered_set<std::string> seenSections;
  std::string_view section;
  bool firstOfItsName = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ProfileLine& line = lines[i];
    if (line.kind == LineKind::kSection) {
      section = line.name;
      firstOfItsName = seenSections.insert(Folded(section)).second;
    } else if (line.kind == LineKind::kKey && firstOfItsName) {
      index.emplace(IndexKey(section, line.name), i);
    }
  }
  return index;
}

}  // namespace

struct Profile::Parsed {
  std::string text;
  std::vector<ProfileLine> lines;
  KeyIndex keys;
};

Profile::Profile() = default;
Profile::~Profile() = default;
Profile::Profile(Profile&&) noexcept = default;
Profile& Profile::operator=(Profile&&) noexcept = default;

bool Profile::Load(const std::string& path) {
  path_ = path;
  parsed_.reset();
  problem_.clear();
  int error = 0;
  std::FILE* file = OpenRegularFile(path.c_str(), error);
  if (file == nullptr) {
    if (error == kNotRegularFile) problem_ = OpenFailureText(error);
    return false;
  }
  std::string text;
  // A file that opens but cannot be read holds no keys: every lookup gives its default.
  const bool bounded = ReadBoundedFile(file, text);
  std::fclose(file);
  if (!bounded) {
    problem_ = "the file is larger than " + std::to_string(kMaxProfileBytes >> 20) +
               " MiB, more than any cube specifier needs";
    return false;
  }
  Parse(std::move(text));
  return true;
}

void Profile::Parse(std::string text) {
  LoadParsed(FromUtf16WithMark(std::move(text)));
}

void Profile::LoadParsed(std::string text) {
  auto parsed = std::make_unique<Parsed>();
  parsed->text = std::move(text);
  parsed->lines = SplitLines(parsed->text);
  parsed->keys = IndexKeys(parsed->lines);
  parsed_ = std::move(parsed);
}

std::optional<std::string> Profile::Find(std::string_view section, std::string_view key) const {
  if (parsed_ == nullptr) return std::nullopt;
  const auto found = parsed_->keys.find(IndexKey(section, key));
  if (found == parsed_->keys.end()) return std::nullopt;
  return std::string(Unquote(parsed_->lines[found->second].value));
}

std::vector<ProfileEntry> Profile::Entries() const {
  std::vector<ProfileEntry> entries;
  if (parsed_ == nullptr) return entries;
  std::string section;
  for (std::size_t i = 0; i < parsed_->lines.size(); ++i) {
    const ProfileLine& line = parsed_->lines[i];
    const int number = static_cast<int>(i + 1);
    if (line.kind == LineKind::kSection) {
      section = std::string(line.name);
      entries.push_back({section, std::string(), number});
    } else if (line.kind == LineKind::kKey) {
      entries.push_back({section, std::string(line.name), number});
    }
  }
  return entries;
}

std::string Profile::GetString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const {
  std::optional<std::string> value = Find(section, key);
  return value ? std::move(*value) : std::string(defaultValue);
}

std::optional<ProfileValue> Profile::Value(std::string_view section, std::string_view key) const {
  if (parsed_ == nullptr) return std::nullopt;
  const auto found = parsed_->keys.find(IndexKey(section, key));
  if (found == parsed_->keys.end()) return std::nullopt;
  return ProfileValue{std::string(Unquote(parsed_->lines[found->second].value)),
                      static_cast<int>(found->second + 1)};
}

std::int32_t Profile::GetInt(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const {
  const std::optional<std::string> value = Find(section, key);
  if (!value || value->empty()) return defaultValue;
  return ReadLeadingInteger(*value).value;
}

std::vector<std::string_view> Profile::SectionNames() const {
  std::vector<std::string_view> names;
  if (parsed_ == nullptr) return names;
  for (const ProfileLine& line : parsed_->lines) {
    if (line.kind == LineKind::kSection) names.push_back(line.name);
  }
  return names;
}

std::string ProfileGetString(std::string_view section, std::string_view key,
                             std::string_view defaultValue, const std::string& path) {
  Profile profile;
  profile.Load(path);
  return profile.GetString(section, key, defaultValue);
}

std::int32_t ProfileGetInt(std::string_view section, std::string_view key,
                           std::int32_t defaultValue, const std::string& path) {
  Profile profile;
  profile.Load(path);
  return profile.GetInt(section, key, defaultValue);
}

bool ProfileWriteString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) text.clear();
  const std::string eol = LineEndOf(text);
  const std::string keyLine = std::string(key) + "=" + std::string(value);
  const std::vector<ProfileLine> lines = SplitLines(text);
  const KeyLocation where = Locate(lines, section, key);

  if (where.key) {
    const ProfileLine& line = lines[*where.key];
    text.replace(line.begin, line.textEnd - line.begin, keyLine);
  } else if (where.section) {
    // After the section's last non-blank line, so blank lines before the next section stay.
    std::size_t last = *where.section;
    for (std::size_t i = last + 1; i < where.sectionEnd; ++i) {
      if (!TrimBlanks(
               std::string_view(text).substr(lines[i].begin, lines[i].textEnd - lines[i].begin))
               .empty()) {
        last = i;
      }
    }
    const ProfileLine& after = lines[last];
    // The file's last line may end without a line break, or with a CR alone in a file
    // of LF line ends (a CR the line's text keeps): the key then needs a break before it.
    const bool ended = after.end > 0 && text[after.end - 1] == eol.back();
    if (!ended) {
      text.insert(after.end, eol + keyLine + eol);
    } else {
      text.insert(after.end, keyLine + eol);
    }
  } else {
    if (!text.empty() && text.back() != eol.back()) text += eol;
    text += "[" + std::string(section) + "]" + eol + keyLine + eol;
  }
  return ReplaceFile(path, text);
}

}  // namespace panomix
