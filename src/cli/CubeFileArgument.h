#pragma once

#include <string>

namespace panomix::cli {

enum class CubeFileLook {
  kCubeFile,    // opens with the counts of a cube file
  kCannotOpen,  // missing, unreadable or not a regular file
  kOther,       // opens, but its first bytes are not a cube file's counts
};

// What the file at `path` looks like by its first bytes: a cube file opens with one colour
// map and a number of cubes whose offset table fits in the file. `openError` is set for
// kCannotOpen, as OpenRegularFile sets it.
CubeFileLook LookAtCubeFile(const std::string& path, int& openError);

// Whether the file at `path` opens with the counts of a cube file. A file that cannot be
// opened, or anything else (a picture, a text), is said so on stderr for `command`, before
// the reader's counts of it are printed as if they meant something.
bool OpensAsCubeFile(const char* command, const std::string& path);

}  // namespace panomix::cli
