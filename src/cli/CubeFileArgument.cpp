#include "cli/CubeFileArgument.h"

#include <cstdint>
#include <cstdio>
#include <span>

#include "cubefile/CubeFileFormat.h"
#include "foundation/FileOpen.h"

namespace panomix::cli {

bool OpensAsCubeFile(const char* command, const std::string& path) {
  int error = 0;
  std::FILE* file = OpenRegularFile(path.c_str(), error);
  if (file == nullptr) return true;
  std::uint8_t head[8] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  const bool sized = std::fseek(file, 0, SEEK_END) == 0;
  const long size = sized ? std::ftell(file) : -1;
  std::fclose(file);
  ContainerCounts counts;
  if (ReadContainerCounts(std::span<const std::uint8_t>(head, got), counts) &&
      counts.OneColorMap() && size >= 0 && counts.TablesFit(static_cast<std::uint64_t>(size))) {
    return true;
  }
  std::fprintf(stderr,
               "panomix %s: %s is not a cube file: its first bytes are not a cube file's "
               "counts; name a .cub file that panomix build wrote\n",
               command, path.c_str());
  return false;
}

}  // namespace panomix::cli
