/*
 * Sorts a command's cube-file operand by its first eight bytes, before any full read.
 * LookAtCubeFile opens the path, reads the head and the file's size, and asks the format code
 * whether those counts name one colour map and tables that fit in that size. OpensAsCubeFile turns
 * each answer into true or into a message on stderr that names the command.
 */
#include "cli/CubeFileArgument.h"

#include <cstdint>
#include <cstdio>
#include <span>

#include "cubefile/CubeFileFormat.h"
#include "foundation/FileOpen.h"

namespace panomix::cli {

CubeFileLook LookAtCubeFile(const std::string& path, int& openError) {
  openError = 0;
  std::FILE* file = OpenRegularFile(path.c_str(), openError);
  if (file == nullptr) return CubeFileLook::kCannotOpen;
  std::uint8_t head[8] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  // A file shorter than eight bytes passes only the bytes it has. The size comes from seeking to
  // the end, and a failed seek or tell leaves -1, which fails the size test below.
  const bool sized = std::fseek(file, 0, SEEK_END) == 0;
  const long size = sized ? std::ftell(file) : -1;
  std::fclose(file);
  ContainerCounts counts;
  const bool cubeFile = ReadContainerCounts(std::span<const std::uint8_t>(head, got), counts) &&
                        counts.OneColorMap() && size >= 0 &&
                        counts.TablesFit(static_cast<std::uint64_t>(size));
  return cubeFile ? CubeFileLook::kCubeFile : CubeFileLook::kOther;
}

bool OpensAsCubeFile(const char* command, const std::string& path) {
  int error = 0;
  switch (LookAtCubeFile(path, error)) {
    case CubeFileLook::kCubeFile:
      return true;
    case CubeFileLook::kCannotOpen:
      std::fprintf(stderr, "panomix %s: cannot open %s: %s\n", command, path.c_str(),
                   OpenFailureText(error));
      return false;
    case CubeFileLook::kOther:
      break;
  }
  std::fprintf(stderr,
               "panomix %s: %s is not a cube file: its first bytes are not a cube file's "
               "counts; name a .cub file that panomix build wrote\n",
               command, path.c_str());
  return false;
}

}  // namespace panomix::cli
