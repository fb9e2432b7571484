#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace panomix {

// Paths in cube specifiers were written on Windows: `\` and `/` both separate folders,
// and names match without regard to letter case. These helpers give such paths their
// meaning on Linux.

// Position of the last `/` or `\` in `path`, or npos.
std::size_t LastSeparator(std::string_view path);

// The folder part of `path` (before its last separator), or "" when it has none.
std::string FolderOf(std::string_view path);

// `path` unchanged when it is absolute, else joined to the current directory.
std::string MakeAbsolute(const std::string& path);

std::string GetCurrentDirectory();
bool SetCurrentDirectory(const std::string& path);

// The path on disk that `path` names: separators become `/`, and when the path does not
// exist as written, each component is matched without regard to case against the
// entries of its folder. A component that matches no entry, or several that differ only
// in case, stays as written (so opening the result fails as it would have).
std::string ResolvePath(std::string_view path);

// ResolvePath of `path` taken from folder `base` when it is relative (`base` empty: the
// current directory). A cube specifier's paths start from its own folder this way,
// without the process's current directory changing.
std::string ResolvePathIn(const std::string& base, std::string_view path);

// Wildcard match of a file name: `*` any run of characters, `?` any one character,
// letters compared without regard to case. The pattern "*.*" matches every name.
bool WildcardMatch(std::string_view pattern, std::string_view name);

struct FoundEntry {
  std::string name;  // the entry's name within its folder
  bool isDirectory = false;
};

// Directory search: `pattern` is an optional folder part, then a name pattern. Returns
// the matching entries of that folder ("." and ".." excluded) sorted by name; nothing
// when the folder does not exist. A relative folder part starts from `base` (empty: the
// current directory).
std::vector<FoundEntry> FindMatchingEntries(std::string_view pattern,
                                            const std::string& base = std::string());

// True when `a` and `b` name one file: the same path, or the same file reached another
// way (another spelling of its path, a hard or symbolic link).
bool SameFile(const std::string& a, const std::string& b);

// Whether `path` names a folder, or a link to one.
bool IsFolder(const std::string& path);

// Makes the folder `path` when it is missing (its parent must be there). True when a
// folder, or a link to one, has that name afterwards; false with the reason in `why` when
// it cannot be made, or when a file that is not a folder has the name, which every file
// written into it would then fail on.
bool MakeFolder(const std::string& path, std::string& why);

// The system's text for an errno value.
std::string SystemErrorText(int error);

}  // namespace panomix
