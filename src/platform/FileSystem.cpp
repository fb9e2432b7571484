/*
 * Gives Windows-style paths their meaning on POSIX. ResolvePath turns separators into '/' and,
 * only when the path is missing as written, walks it component by component, replacing each
 * missing one by its single case-insensitive match in its folder's listing. FindMatchingEntries
 * resolves a pattern's folder part the same way and filters that folder's entries with the
 * wildcard matcher. The other helpers wrap stat, lstat, getcwd, chdir and mkdir, turning errno
 * into text where they report failure.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "foundation/Text.h"

namespace panomix {
namespace {

bool Exists(const std::string& path) {
  struct stat info;
  // lstat, so a dangling symbolic link counts as existing and is kept as written.
  return ::lstat(path.c_str(), &info) == 0;
}

// Closes the directory whenever the handle leaves scope, early returns included.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

template <typename Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
  // An empty folder means the current directory; a folder that cannot be opened yields no entries.
  DirHandle dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    visit(name);
  }
}

// The one entry of `folder` whose name equals `component` ignoring case, or "".
std::string MatchComponent(const std::string& folder, std::string_view component) {
  std::string found;
  int matches = 0;
  ForEachEntry(folder, [&](std::string_view name) {
    if (EqualsIgnoreCase(name, component)) {
      ++matches;
      found = name;
    }
  });
  // Two entries that differ only in case make matches 2 and give "", so ResolvePath keeps the path
  // as written.
  return matches == 1 ? found : std::string();
}

// An empty folder leaves the name relative; a folder ending in '/', such as "/", gives "/name"
// rather than "//name".
std::string JoinPath(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

// After a mismatch following a '*', the star is retried so that it swallows one more character of
// the name; "a*c" against "abbc" backs up twice before 'c' meets the name's last 'c'.
bool WildcardMatchFrom(std::string_view pattern, std::string_view name) {
  // Iterative match with one backtrack point for the most recent `*`.
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  // Trailing stars match an empty rest, so "ab*" matches "ab".
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

}  // namespace

std::size_t LastSeparator(std::string_view path) {
  return path.find_last_of("/\\");
}

std::string FolderOf(std::string_view path) {
  const std::size_t cut = LastSeparator(path);
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

std::string MakeAbsolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return JoinPath(GetCurrentDirectory(), path);
}

std::string GetCurrentDirectory() {
  std::string buffer(256, '\0');
  // Doubles the buffer while getcwd reports ERANGE; any other failure gives ".".
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  // Shortens the string to the path's length, dropping the unused tail of the buffer.
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

bool SetCurrentDirectory(const std::string& path) {
  return ::chdir(path.c_str()) == 0;
}

std::string ResolvePath(std::string_view path) {
  std::string written(path);
  std::replace(written.begin(), written.end(), '\\', '/');
  // A path that exists as written is returned without listing any folder.
  if (written.empty() || Exists(written)) return written;

  // An absolute path starts from "/", so the first JoinPath gives "/name".
  std::string resolved = written.front() == '/' ? "/" : "";
  std::size_t pos = 0;
  while (pos < written.size()) {
    std::size_t end = written.find('/', pos);
    if (end == std::string::npos) end = written.size();
    const std::string_view component = std::string_view(written).substr(pos, end - pos);
    pos = end + 1;
    // Empty components from doubled or leading separators are dropped.
    if (component.empty()) continue;
    std::string next = JoinPath(resolved, component);
    // "." and ".." are joined as written and never matched against folder entries.
    if (component != "." && component != ".." && !Exists(next)) {
      const std::string match = MatchComponent(resolved, component);
      // One component without a unique match abandons the whole walk and returns the input with
      // its separators changed to '/'.
      if (match.empty()) return written;
      next = JoinPath(resolved, match);
    }
    resolved = std::move(next);
  }
  return resolved;
}

std::string ResolvePathIn(const std::string& base, std::string_view path) {
  // A leading backslash counts as absolute too, before ResolvePath turns it into '/'.
  const bool absolute = !path.empty() && (path.front() == '/' || path.front() == '\\');
  if (base.empty() || absolute) return ResolvePath(path);
  return ResolvePath(JoinPath(base, path));
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // "*.*" also matches names without a dot, which the wildcard matcher alone would reject.
  if (pattern == "*.*") return true;
  return WildcardMatchFrom(pattern, name);
}

std::vector<FoundEntry> FindMatchingEntries(std::string_view pattern, const std::string& base) {
  const std::size_t cut = LastSeparator(pattern);
  const std::string_view namePattern =
      cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  std::string folder = base;
  if (cut != std::string_view::npos) {
    // "\name" means the root folder.
    folder = cut == 0 ? ResolvePath("/") : ResolvePathIn(base, pattern.substr(0, cut));
  }

  std::vector<FoundEntry> found;
  ForEachEntry(folder, [&](std::string_view name) {
    if (!WildcardMatch(namePattern, name)) return;
    // IsFolder follows links, so a link to a folder is reported as a directory.
    found.push_back({std::string(name), IsFolder(JoinPath(folder, name))});
  });
  // Plain string order compares bytes, so upper-case names sort before lower-case ones.
  std::sort(found.begin(), found.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  return found;
}

bool SameFile(const std::string& a, const std::string& b) {
  // Equal strings count as one file even when no such file exists.
  if (a == b) return true;
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeFolder(const std::string& path, std::string& why) {
  // The 0777 mode is narrowed by the process umask.
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  const int error = errno;
  struct stat info {};
  // EEXIST succeeds when stat, which follows links, finds a folder there.
  if (error == EEXIST && ::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    why = "a file that is not a folder has that name; name a folder";
    return false;
  }
  why = SystemErrorText(error);
  return false;
}

std::string SystemErrorText(int error) {
  return std::strerror(error);
}

}  // namespace panomix
