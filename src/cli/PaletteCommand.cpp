/*
 * Runs `panomix palette`: it parses the options and refuses two exports to standard output, or an
 * export over the cube file itself. It then opens the cube file and checks its header with
 * SeekToPaletteChunk, which leaves the stream at the palette chunk, and reads a ColorMap from
 * there. With no option it prints first, count and the entries in use. Otherwise it writes the
 * RIFF export and then the text export, each through a ReplacingFile, and a failed RIFF export
 * returns before the text one is tried.
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/CommandLine.h"
#include "cli/PictureWrite.h"
#include "colormap/ColorMap.h"
#include "cubefile/CubeFileFormat.h"
#include "foundation/Endian.h"
#include "foundation/FileOpen.h"
#include "foundation/Ref.h"
#include "platform/FileSystem.h"
#include "platform/ReplacingFile.h"

namespace panomix::cli {
namespace {

// The `.id` values of the two options in the syntax, and the keys that Has and Text look up in the
// parsed arguments.
enum PaletteOption { kRiff, kText };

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

// operands.front() relies on ReadCommandLine having accepted exactly the one operand the syntax
// asks for.
Options OptionsFrom(const ParsedArguments& parsed) {
  Options options;
  options.cubePath = parsed.operands.front();
  if (parsed.Has(kRiff)) options.riffPath = parsed.Text(kRiff);
  if (parsed.Has(kText)) options.textPath = parsed.Text(kText);
  return options;
}

// Returns kExitFailed, so each caller can return its result as the exit status.
int Failed(const std::string& path, const std::string& what) {
  std::fprintf(stderr, "panomix palette: %s: %s\n", path.c_str(), what.c_str());
  return kExitFailed;
}

// The reason of the last failed call; some failures (a short write) leave errno 0.
std::string LastErrorText() {
  // Read right after the failing call, before anything else can change errno.
  return errno != 0 ? SystemErrorText(errno) : std::string("write failed");
}

// Checks the header and leaves the stream at the palette chunk. Empty when it did,
// otherwise what is wrong.
std::string SeekToPaletteChunk(std::FILE* cube) {
  // size stays -1 when seeking to the end fails, and ftell gives -1 on its own failure, so both
  // land in the same message.
  long size = -1;
  if (std::fseek(cube, 0, SEEK_END) == 0) size = std::ftell(cube);
  // Rewinds to the start so the header is read from byte 0.
  if (size < 0 || std::fseek(cube, 0, SEEK_SET) != 0) {
    return "cannot find the length of the file: " + SystemErrorText(errno);
  }
  const std::string length = std::to_string(size) + " bytes";
  std::uint8_t header[kCountsAndMapOffset];
  // The size test comes first, so a short file is reported by its length rather than as a failed
  // read.
  if (size < kCountsAndMapOffset || std::fread(header, 1, sizeof header, cube) != sizeof header) {
    return "not a cube file: " + length + ", shorter than its " +
           std::to_string(kCountsAndMapOffset) + "-byte header";
  }
  ContainerCounts counts;
  ReadContainerCounts(header, counts);
  const auto fileSize = static_cast<std::uint64_t>(size);
  // The checks run from the counts to the tables to the one chunk offset, and each later check can
  // rely on the earlier ones having passed.
  if (!counts.OneColorMap()) {
    return "not a cube file: its header counts " + std::to_string(counts.colorMaps) +
           " colour maps, not 1";
  }
  if (!counts.TablesFit(fileSize)) {
    return "not a cube file: the offsets of its " + std::to_string(counts.cubes) +
           " cubes run past its end (" + length + ")";
  }
  const std::uint32_t chunkOffset = LoadLE32(header + kColorMapTableStart);
  // The offset must lie between the end of the tables (TablesEnd) and the end of the file, as the
  // message reports it.
  if (!counts.ChunkOffsetInFile(chunkOffset, fileSize)) {
    return "not a cube file: its palette chunk offset " + std::to_string(chunkOffset) +
           " lies outside the file after the header (" + std::to_string(counts.TablesEnd()) +
           " to " + length + ")";
  }
  // The stream is left here because the ColorMap built below reads the chunk from the current
  // position.
  if (std::fseek(cube, long{chunkOffset}, SEEK_SET) != 0) {
    return "cannot reach the palette chunk: " + SystemErrorText(errno);
  }
  return {};
}

// Under a temporary name until the whole palette reached the disk. Empty when written,
// otherwise why not.
// The RIFF palette, or the text of every entry from 0 to count - 1, to `path` ("-":
// standard output); "" or why not.
std::string WriteExport(const ColorMap& map, const std::string& path, bool riff) {
  ReplacingFile out;
  std::string why;
  // For "-" the output is standard output; otherwise the export stays under a temporary name until
  // Commit.
  if (!OpenOutput(out, path, why)) return why;
  if (riff) {
    map.WriteRiffPalette(out.Stream());
  } else if (!map.WriteColorLines(out.Stream(), 0, map.count)) {
    // Discard drops the temporary file, so whatever was at `path` before stays.
    out.Discard();
    return LastErrorText();
  }
  if (!out.Commit(why)) return why;
  return {};
}

// Prints only the entries from UsedBegin to UsedEnd, whereas --text writes every entry from 0 to
// count - 1.
void PrintEntries(const ColorMap& map) {
  std::printf("first = %d\ncount = %d\n", map.first, map.count);
  map.WriteColorLines(stdout, map.UsedBegin(), map.UsedEnd());
}

}  // namespace

CommandSyntax PaletteCommandSyntax() {
  CommandSyntax syntax = CommandNamed("palette", "print or export its palette");
  syntax.forms = {{"FILE.cub", "[--riff]", "[--text]"}};
  syntax.options = {
      {.id = kRiff,
       .longName = "--riff",
       .argument = "OUT.pal",
       .help = "write it as a RIFF palette of 256 entries (1048 bytes; - for standard output)",
       .rule = PathRule(),
       .noun = "RIFF palette"},
      {.id = kText,
       .longName = "--text",
       .argument = "OUT.txt",
       .help = "write it as text, one line per entry from entry 0 to count - 1 (- for standard "
               "output)",
       .rule = PathRule(),
       .noun = "text palette"},
  };
  // One cube file at least and at most.
  syntax.operands = {"cube file", 1, 1};
  syntax.description =
      "Reads the palette chunk of a cube file. Without an option it prints first, count and "
      "one line per entry in use.";
  syntax.examples = "example: panomix palette demo/demo.cub --riff demo/demo.pal\n";
  return syntax;
}

int RunPaletteCommand(const Arguments& args) {
  const CommandSyntax syntax = PaletteCommandSyntax();
  ParsedArguments parsed;
  // A status comes back when the command should end here, on a usage error or after printing help.
  if (const std::optional<int> status = ReadCommandLine(syntax, args, parsed)) return *status;
  const Options options = OptionsFrom(parsed);
  // An optional that is not given compares unequal to "-", so only both options naming "-" are
  // refused; for example, --riff - alone passes.
  if (options.riffPath == kStandardOutputName && options.textPath == kStandardOutputName) {
    return UsageError(syntax,
                      "--riff and --text cannot both go to standard output; name a file "
                      "for one of them");
  }
  for (const std::optional<std::string>& output : {options.riffPath, options.textPath}) {
    // Checked before anything is opened, because replacing the cube file with an export would lose
    // the palette source.
    if (output && SameFile(*output, options.cubePath)) {
      return UsageError(syntax, *output + " is the cube file itself, which the palette would " +
                                    "replace; name another file");
    }
  }

  int openError = 0;
  // openError carries the reason when the file cannot be opened, or is not a regular file, for
  // OpenFailureText.
  File cube(OpenRegularFile(options.cubePath.c_str(), openError));
  if (cube == nullptr) {
    return Failed(options.cubePath, std::string("cannot open: ") + OpenFailureText(openError));
  }
  if (std::string wrong = SeekToPaletteChunk(cube.get()); !wrong.empty()) {
    return Failed(options.cubePath, wrong);
  }
  MapPtr map(new ColorMap(cube.get(), FromPaletteChunk{}));
  if (map == nullptr) return Failed(options.cubePath, "no memory for the colour map");
  // A partial chunk is refused rather than printed or exported in part.
  if (map->ChunkStatus() != PaletteChunkStatus::kComplete) {
    return Failed(options.cubePath, std::string("the palette chunk does not read completely: ") +
                                        PaletteChunkStatusText(map->ChunkStatus()));
  }

  if (!options.riffPath && !options.textPath) {
    PrintEntries(*map);
    // The flush decides the exit status, so output that cannot be delivered to stdout ends the
    // command as failed.
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
  }
  if (options.riffPath) {
    if (std::string why = WriteExport(*map, *options.riffPath, true); !why.empty()) {
      return Failed(*options.riffPath, "cannot write the RIFF palette: " + why);
    }
  }
  // Cleared before the text export, so that LastErrorText reports "write failed" for a short write
  // that leaves errno 0, instead of an errno left over from the RIFF export.
  errno = 0;
  if (options.textPath) {
    if (std::string why = WriteExport(*map, *options.textPath, false); !why.empty()) {
      return Failed(*options.textPath, "cannot write the text palette: " + why);
    }
  }
  return kExitOk;
}

}  // namespace panomix::cli
