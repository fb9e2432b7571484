#pragma once

#include <string>

namespace panomix::cli {

// Whether the file at `path` opens with the counts of a cube file: one colour map, and a
// number of cubes whose offset table fits in the file. Anything else (a picture, a text)
// is said so on stderr for `command`, before the reader's counts of it are printed as if
// they meant something. A file that cannot be opened passes: the reader gives its reason.
bool OpensAsCubeFile(const char* command, const std::string& path);

}  // namespace panomix::cli
