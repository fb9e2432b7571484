#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/Commands.h"
#include "colormap/ColorMap.h"
#include "cubefile/CubeFileFormat.h"
#include "foundation/Endian.h"
#include "foundation/FileOpen.h"
#include "foundation/Ref.h"
#include "platform/FileSystem.h"
#include "platform/ReplacingFile.h"

namespace panomix::cli {
namespace {

constexpr const char* kPaletteUsage =
    "usage: panomix palette FILE.cub [--riff OUT.pal] [--text OUT.txt]\n"
    "Reads the palette chunk of a cube file.\n"
    "  --riff OUT.pal  write it as a RIFF palette of 256 entries (1048 bytes)\n"
    "  --text OUT.txt  write it as text, one line per entry from entry 0 to count - 1\n"
    "Without an option it prints first, count and one line per entry in use.\n"
    "example: panomix palette demo/demo.cub --riff demo/demo.pal\n";

// The part of the container read before the palette chunk: the two counts and the one
// colour map's chunk offset.
constexpr long kCountsAndMapOffset = static_cast<long>(kCubeTableStart);

struct Options {
  std::string cubePath;
  std::optional<std::string> riffPath;
  std::optional<std::string> textPath;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

using MapPtr = Ref<ColorMap>;

int UsageError(const std::string& message) {
  std::fprintf(stderr, "panomix palette: %s\n%s", message.c_str(), kPaletteUsage);
  return kExitUsage;
}

// Fills `options` from the words; returns an exit status when the run ends here.
std::optional<int> ParseOptions(const Arguments& args, Options& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kPaletteUsage, stdout);
      return kExitOk;
    }
    if (arg == "--riff" || arg == "--text") {
      std::optional<std::string>& path = arg == "--riff" ? options.riffPath : options.textPath;
      if (path.has_value()) return UsageError(arg + " given twice");
      // A following option is a forgotten file name, not a file to write.
      if (i + 1 == args.size() || args[i + 1].empty() || args[i + 1][0] == '-') {
        return UsageError(arg + " needs an output file");
      }
      path = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + arg);
    } else if (!options.cubePath.empty()) {
      return UsageError("more than one cube file: " + arg);
    } else if (arg.empty()) {
      return UsageError("an empty file name");
    } else {
      options.cubePath = arg;
    }
  }
  if (options.cubePath.empty()) return UsageError("no cube file given");
  for (const std::optional<std::string>& output : {options.riffPath, options.textPath}) {
    if (output && SameFile(*output, options.cubePath)) {
      return UsageError(*output + " is the cube file itself, which the palette would replace; " +
                        "name another file");
    }
  }
  return std::nullopt;
}

int Failed(const std::string& path, const std::string& what) {
  std::fprintf(stderr, "panomix palette: %s: %s\n", path.c_str(), what.c_str());
  return kExitFailed;
}

// The reason of the last failed call; some failures (a short write) leave errno 0.
std::string LastErrorText() {
  return errno != 0 ? SystemErrorText(errno) : std::string("write failed");
}

// Checks the header and leaves the stream at the palette chunk. Empty when it did,
// otherwise what is wrong.
std::string SeekToPaletteChunk(std::FILE* cube) {
  long size = -1;
  if (std::fseek(cube, 0, SEEK_END) == 0) size = std::ftell(cube);
  if (size < 0 || std::fseek(cube, 0, SEEK_SET) != 0) {
    return "cannot find the length of the file: " + SystemErrorText(errno);
  }
  const std::string length = std::to_string(size) + " bytes";
  std::uint8_t header[kCountsAndMapOffset];
  if (size < kCountsAndMapOffset || std::fread(header, 1, sizeof header, cube) != sizeof header) {
    return "not a cube file: " + length + ", shorter than its " +
           std::to_string(kCountsAndMapOffset) + "-byte header";
  }
  ContainerCounts counts;
  ReadContainerCounts(header, counts);
  const auto fileSize = static_cast<std::uint64_t>(size);
  if (!counts.OneColorMap()) {
    return "not a cube file: its header counts " + std::to_string(counts.colorMaps) +
           " colour maps, not 1";
  }
  if (!counts.TablesFit(fileSize)) {
    return "not a cube file: the offsets of its " + std::to_string(counts.cubes) +
           " cubes run past its end (" + length + ")";
  }
  const std::uint32_t chunkOffset = LoadLE32(header + kColorMapTableStart);
  if (!counts.ChunkOffsetInFile(chunkOffset, fileSize)) {
    return "not a cube file: its palette chunk offset " + std::to_string(chunkOffset) +
           " lies outside the file after the header (" + std::to_string(counts.TablesEnd()) +
           " to " + length + ")";
  }
  if (std::fseek(cube, long{chunkOffset}, SEEK_SET) != 0) {
    return "cannot reach the palette chunk: " + SystemErrorText(errno);
  }
  return {};
}

// Under a temporary name until the whole palette reached the disk. Empty when written,
// otherwise why not.
std::string WriteRiff(const ColorMap& map, const std::string& path) {
  ReplacingFile out;
  std::string why;
  if (!out.Open(path, why)) return why;
  map.WriteRiffPalette(out.Stream());
  if (!out.Commit(why)) return why;
  return {};
}

void PrintEntries(const ColorMap& map) {
  std::printf("first = %d\ncount = %d\n", map.first, map.count);
  map.WriteColorLines(stdout, map.UsedBegin(), map.UsedEnd());
}

}  // namespace

int RunPaletteCommand(const Arguments& args) {
  Options options;
  if (std::optional<int> status = ParseOptions(args, options)) return *status;

  int openError = 0;
  File cube(OpenRegularFile(options.cubePath.c_str(), openError));
  if (cube == nullptr) {
    return Failed(options.cubePath, std::string("cannot open: ") + OpenFailureText(openError));
  }
  if (std::string wrong = SeekToPaletteChunk(cube.get()); !wrong.empty()) {
    return Failed(options.cubePath, wrong);
  }
  MapPtr map(new ColorMap(cube.get(), FromPaletteChunk{}));
  if (map == nullptr) return Failed(options.cubePath, "no memory for the colour map");
  if (map->ChunkStatus() != PaletteChunkStatus::kComplete) {
    return Failed(options.cubePath, std::string("the palette chunk does not read completely: ") +
                                        PaletteChunkStatusText(map->ChunkStatus()));
  }

  if (!options.riffPath && !options.textPath) {
    PrintEntries(*map);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
  }
  if (options.riffPath) {
    if (std::string why = WriteRiff(*map, *options.riffPath); !why.empty()) {
      return Failed(*options.riffPath, "cannot write the RIFF palette: " + why);
    }
  }
  errno = 0;
  if (options.textPath && !map->WriteColorsText(options.textPath->c_str())) {
    return Failed(*options.textPath, "cannot write the text palette: " + LastErrorText());
  }
  return kExitOk;
}

}  // namespace panomix::cli
