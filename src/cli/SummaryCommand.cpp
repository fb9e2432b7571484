/*
 * Runs the inspect command, which reads a cube file and prints what it holds, either as text or as
 * one JSON object. The exit status depends only on whether the file is valid. The text path walks
 * the cube table in order and collapses runs of unwritten entries. For each cube it prints the
 * camera, then each face's totals and tile grid, and then the problems. The JSON path walks the
 * same reader through JsonWriter, which tracks nesting and commas. Both paths compute face totals
 * with TotalsOf and decide on a ratio with HasRatio, so their figures agree.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/CubeFileArgument.h"
#include "cubefile/CubeFileFormat.h"
#include "cubefile/CubeFileReader.h"

namespace panomix::cli {
namespace {

// The command's only option.
enum InspectOption { kJson };

using ULL = unsigned long long;

// The shortest text that reads back as the same float.
std::string FloatText(float value) {
  // Non-finite values get fixed names before to_chars. A NaN is always "nan", whatever its sign
  // bit.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[32];
  // to_chars without a format gives the shortest round-trip form, so 0.1f prints as "0.1" rather
  // than its full binary expansion.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string VectorText(const Vector3& v) {
  return "(" + FloatText(v.x) + ", " + FloatText(v.y) + ", " + FloatText(v.z) + ")";
}

// "unknown" covers values outside the enum's listed cases.
const char* EncodingName(TileEncoding encoding) {
  switch (encoding) {
    case TileEncoding::kNotStored:
      return "not-stored";
    case TileEncoding::kRaw:
      return "raw";
    case TileEncoding::kLzw:
      return "lzw";
    case TileEncoding::kNoPixels:
      return "no-pixels";
    case TileEncoding::kUnreadable:
      return "unreadable";
  }
  return "unknown";
}

// A format without a name still shows its number, as "unknown format (format N)".
std::string FormatText(CubeFormat format) {
  const char* name = CubeFormatName(format);
  return std::string(name != nullptr ? name : "unknown format") + " (format " +
         std::to_string(format) + ")";
}

// Stored and converted bytes of a face's tiles that were read.
struct FaceTotals {
  int tiles = 0;
  std::uint64_t stored = 0;
  std::uint64_t converted = 0;
};

// face is 1-based, as printed, and indexes faces[face - 1].
FaceTotals TotalsOf(const CubeFileCube& cube, int face) {
  FaceTotals totals;
  const CubeFileFace& tiles = cube.faces[face - 1];
  for (int t = 0; t < kTilesPerFace; ++t) {
    if (!tiles.Stored(t)) continue;
    ++totals.tiles;
    if (tiles.tiles[t].encoding == TileEncoding::kUnreadable) continue;
    totals.stored += tiles.tiles[t].storedSize;
    totals.converted += cube.ConvertedSize(face, t);
  }
  return totals;
}

// No ratio when nothing readable was stored, which would be a division by zero. There is also none
// for compressed-fractal cubes, which print "(no pixel data)" instead.
bool HasRatio(const CubeFileCube& cube, const FaceTotals& totals) {
  return totals.stored > 0 && cube.format != kFormatCompressedFractalFIF;
}

// ---- text ----

void PrintPaletteText(const CubeFilePalette& palette, std::FILE* out) {
  // Nothing is printed without a colour map. The length is end minus offset.
  if (!palette.present) return;
  std::fprintf(out, "colour map 1 at byte %llu, %llu bytes: first %d, count %d, tables %s\n",
               static_cast<ULL>(palette.offset), static_cast<ULL>(palette.end - palette.offset),
               palette.first, palette.count,
               palette.compressedFlag != 0 ? "compressed where shorter" : "raw");
  for (const CubeFilePaletteTable& table : palette.tables) {
    // A table that was not located has no stored length to show. A located table is shown as LZW
    // with its stored length, or as raw, and gets "(unreadable)" when it did not read back.
    if (!table.located) {
      std::fprintf(out, "  %-10s %6u bytes, not read\n", table.name, table.size);
    } else if (table.lzw) {
      std::fprintf(out, "  %-10s %6u bytes, an LZW stream of %u bytes%s\n", table.name, table.size,
                   table.storedLength, table.sound ? "" : " (unreadable)");
    } else {
      std::fprintf(out, "  %-10s %6u bytes, stored raw%s\n", table.name, table.size,
                   table.sound ? "" : " (unreadable)");
    }
  }
}

// Prints kTilesPerRow rows of kTilesPerRow cells, with tile t = row × kTilesPerRow + column. A
// cell shows "-" when the tile is not stored, "resolution:?" when it is unreadable and
// "resolution:bytes" otherwise.
void PrintTileGrid(const CubeFileCube& cube, int face, std::FILE* out) {
  const CubeFileFace& tiles = cube.faces[face - 1];
  for (int row = 0; row < kTilesPerRow; ++row) {
    std::string line = "   ";
    for (int column = 0; column < kTilesPerRow; ++column) {
      const int t = row * kTilesPerRow + column;
      char cell[32] = "-";
      if (tiles.Stored(t)) {
        if (tiles.tiles[t].encoding == TileEncoding::kUnreadable) {
          std::snprintf(cell, sizeof cell, "%d:?", tiles.Resolution(t));
        } else {
          std::snprintf(cell, sizeof cell, "%d:%u", tiles.Resolution(t), tiles.tiles[t].storedSize);
        }
      }
      char padded[40];
      // Each cell is a space plus 13 padded characters, so the columns line up. A longer cell
      // widens only its own row.
      std::snprintf(padded, sizeof padded, " %-13s", cell);
      line += padded;
    }
    // Trailing spaces are dropped, so a row ending in short cells has no padding at its end.
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    std::fprintf(out, "%s\n", line.c_str());
  }
  // The attribute line appears only when the cube's chunk flags say there are tile attributes. It
  // lists every tile's attribute as four hex digits.
  if (cube.chunkFlags & kChunkTileAttributes) {
    std::string line = "    tile attributes:";
    for (std::uint16_t attribute : tiles.tileAttribute) {
      char value[8];
      std::snprintf(value, sizeof value, " %04X", attribute);
      line += value;
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
}

void PrintCubeText(const CubeFileCube& cube, std::FILE* out) {
  std::fprintf(out, "cube %d at byte %llu, %llu bytes: %s\n", cube.number,
               static_cast<ULL>(cube.offset), static_cast<ULL>(cube.end - cube.offset),
               FormatText(cube.format).c_str());
  std::fprintf(out, "  chunk flags 0x%04X%s%s%s, default tile attribute 0x%04X\n", cube.chunkFlags,
               cube.chunkFlags & kChunkOffsetTable ? ", tile offset table" : "",
               cube.chunkFlags & kChunkAligned ? ", 2048-byte alignment" : "",
               cube.chunkFlags & kChunkTileAttributes ? ", tile attributes" : "",
               cube.defaultTileAttribute);
  std::fprintf(out, "  camera position %s, orientation %s, up %s\n",
               VectorText(cube.cameraPosition).c_str(), VectorText(cube.cameraOrientation).c_str(),
               VectorText(cube.cameraUp).c_str());
  std::fprintf(out,
               "  faces: stored bytes of converted bytes (compression); tiles as "
               "resolution:bytes\n");
  // A face with no stored tiles prints only its mask and count, with no byte totals and no grid.
  for (int face = 1; face <= kFacesPerCube; ++face) {
    const FaceTotals totals = TotalsOf(cube, face);
    std::fprintf(out, "  face %d: mask 0x%04X, %d tile%s", face, cube.faces[face - 1].tileMask,
                 totals.tiles, totals.tiles == 1 ? "" : "s");
    if (totals.tiles == 0) {
      std::fprintf(out, "\n");
      continue;
    }
    std::fprintf(out, ", %llu of %llu bytes", static_cast<ULL>(totals.stored),
                 static_cast<ULL>(totals.converted));
    if (HasRatio(cube, totals)) {
      // Converted over stored bytes: 3000 converted from 1000 stored prints " (3.00:1)".
      std::fprintf(out, " (%.2f:1)",
                   static_cast<double>(totals.converted) / static_cast<double>(totals.stored));
    } else {
      std::fprintf(out, " (no pixel data)");
    }
    std::fprintf(out, "\n");
    PrintTileGrid(cube, face, out);
  }
}

// The loop advances i itself. A zero entry starts a run: if entries 3, 4 and 5 are all 0, one line
// says "cubes 3 to 5" and i jumps to the entry after 5.
void PrintCubeEntriesText(const CubeFileReader& reader, std::FILE* out) {
  const std::vector<std::uint32_t>& offsets = reader.CubeOffsets();
  for (std::size_t i = 0; i < offsets.size();) {
    const int number = static_cast<int>(i + 1);
    if (offsets[i] == 0) {
      std::size_t last = i;
      while (last + 1 < offsets.size() && offsets[last + 1] == 0)
        ++last;
      if (last == i) {
        std::fprintf(out, "cube %d: not written (its table entry is 0)\n", number);
      } else {
        std::fprintf(out, "cubes %d to %zu: not written (their table entries are 0)\n", number,
                     last + 1);
      }
      i = last + 1;
      continue;
    }
    // Cube numbers are 1-based table positions. A nonzero entry for which the reader has no cube
    // prints as unreadable at its offset.
    if (const CubeFileCube* cube = reader.FindCube(number)) {
      PrintCubeText(*cube, out);
    } else {
      std::fprintf(out, "cube %d at byte %u: unreadable\n", number, offsets[i]);
    }
    ++i;
  }
}

void PrintText(const CubeFileReader& reader, const std::string& path, std::FILE* out) {
  std::fprintf(out, "%s: %llu bytes, %u colour map%s, %u cube%s\n", path.c_str(),
               static_cast<ULL>(reader.FileSize()), reader.ColorMapCount(),
               reader.ColorMapCount() == 1 ? "" : "s", reader.CubeCount(),
               reader.CubeCount() == 1 ? "" : "s");
  PrintPaletteText(reader.Palette(), out);
  PrintCubeEntriesText(reader, out);
  std::fprintf(out, "bytes outside the tables and chunks: %llu\n",
               static_cast<ULL>(reader.UnusedBytes()));
  if (reader.Valid()) {
    std::fprintf(out, "valid\n");
    return;
  }
  // The total counts both listed and unlisted problems, so "invalid: N problems" can exceed the
  // lines that follow.
  const std::size_t count = reader.Problems().size() + reader.UnlistedProblems();
  std::fprintf(out, "invalid: %zu problem%s\n", count, count == 1 ? "" : "s");
  for (const CubeFileProblem& problem : reader.Problems()) {
    std::fprintf(out, "%s\n", problem.text.c_str());
  }
  if (reader.UnlistedProblems() > 0) {
    std::fprintf(out, "... and %zu more problems not listed\n", reader.UnlistedProblems());
  }
}

// ---- JSON ----

// A compact JSON writer: values and keys in order, commas where they belong.
class JsonWriter {
 public:
  explicit JsonWriter(std::FILE* out) : out_(out) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // Writes the comma before the key. The value that follows then sees afterKey_ and adds nothing.
  void Key(const char* key) {
    Separate();
    WriteString(key);
    std::fputc(':', out_);
    afterKey_ = true;
  }
  void String(std::string_view text) {
    Separate();
    WriteString(text);
  }
  void Unsigned(std::uint64_t value) {
    Separate();
    std::fprintf(out_, "%llu", static_cast<ULL>(value));
  }
  void Signed(std::int64_t value) {
    Separate();
    std::fprintf(out_, "%lld", static_cast<long long>(value));
  }
  // JSON has no NaN or infinity, so non-finite values are written as null.
  void Float(float value) {
    Separate();
    if (std::isfinite(value)) {
      std::fputs(FloatText(value).c_str(), out_);
    } else {
      std::fputs("null", out_);
    }
  }
  // Four decimals, e.g. 3 prints as 3.0000.
  void Ratio(double value) {
    Separate();
    std::fprintf(out_, "%.4f", value);
  }
  void Bool(bool value) {
    Separate();
    std::fputs(value ? "true" : "false", out_);
  }
  void Null() {
    Separate();
    std::fputs("null", out_);
  }
  // A number, or null when `present` is false.
  void OptionalSigned(bool present, std::int64_t value) { present ? Signed(value) : Null(); }

 private:
  void Open(char bracket) {
    Separate();
    std::fputc(bracket, out_);
    first_.push_back(true);
  }
  // No Separate call is needed, because a closing bracket never takes a comma. The popped flag no
  // longer matters.
  void Close(char bracket) {
    first_.pop_back();
    std::fputc(bracket, out_);
  }
  // For [1,2], Open pushes true. The first value finds true, writes no comma and clears the flag.
  // The second finds false and writes ",".
  void Separate() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    // At the top level, outside any container, nothing is separated.
    if (first_.empty()) return;
    if (!first_.back()) std::fputc(',', out_);
    first_.back() = false;
  }
  void WriteString(std::string_view text) {
    std::fputc('"', out_);
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        std::fputc('\\', out_);
        std::fputc(c, out_);
      } else if (byte < 0x20) {
        std::fprintf(out_, "\\u%04x", byte);
      } else {
        std::fputc(c, out_);
      }
    }
    std::fputc('"', out_);
  }

  std::FILE* out_;
  std::vector<bool> first_;
  bool afterKey_ = false;
};

// A vector is written as a three-element array in x, y, z order.
void JsonVector(JsonWriter& json, const char* key, const Vector3& v) {
  json.Key(key);
  json.BeginArray();
  json.Float(v.x);
  json.Float(v.y);
  json.Float(v.z);
  json.EndArray();
}

void JsonOffsets(JsonWriter& json, const char* key, const std::vector<std::uint32_t>& offsets) {
  json.Key(key);
  json.BeginArray();
  for (std::uint32_t offset : offsets)
    json.Unsigned(offset);
  json.EndArray();
}

void JsonPalette(JsonWriter& json, const CubeFilePalette& palette) {
  json.Key("colorMap");
  if (!palette.present) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("offset");
  json.Unsigned(palette.offset);
  json.Key("length");
  json.Unsigned(palette.end - palette.offset);
  json.Key("first");
  json.Signed(palette.first);
  json.Key("count");
  json.Signed(palette.count);
  json.Key("compressedFlag");
  json.Unsigned(palette.compressedFlag);
  json.Key("tables");
  json.BeginArray();
  for (const CubeFilePaletteTable& table : palette.tables) {
    json.BeginObject();
    json.Key("name");
    json.String(table.name);
    json.Key("size");
    json.Unsigned(table.size);
    json.Key("storedLength");
    // null when the table was not located, matching the text's "not read".
    json.OptionalSigned(table.located, table.storedLength);
    json.Key("lzw");
    json.Bool(table.lzw);
    json.Key("readable");
    json.Bool(table.sound);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

void JsonFace(JsonWriter& json, const CubeFileCube& cube, int face) {
  const CubeFileFace& tiles = cube.faces[face - 1];
  const FaceTotals totals = TotalsOf(cube, face);
  json.BeginObject();
  json.Key("face");
  json.Signed(face);
  json.Key("tileMask");
  json.Unsigned(tiles.tileMask);
  json.Key("resolutionCodes");
  json.Unsigned(tiles.resolutionCodes);
  json.Key("resolutions");
  json.BeginArray();
  for (int t = 0; t < kTilesPerFace; ++t)
    json.Signed(tiles.Resolution(t));
  json.EndArray();
  json.Key("tileSizes");
  json.BeginArray();
  for (int t = 0; t < kTilesPerFace; ++t) {
    const CubeFileTile& tile = tiles.tiles[t];
    // Sizes are null for tiles that are not stored or are unreadable, where the text shows "-" or
    // "?".
    const bool known =
        tile.encoding != TileEncoding::kNotStored && tile.encoding != TileEncoding::kUnreadable;
    json.OptionalSigned(known, tile.storedSize);
  }
  json.EndArray();
  json.Key("tileEncodings");
  json.BeginArray();
  // Every tile gets an encoding, stored or not, so this array always has kTilesPerFace entries.
  for (const CubeFileTile& tile : tiles.tiles)
    json.String(EncodingName(tile.encoding));
  json.EndArray();
  json.Key("tileAttributes");
  json.BeginArray();
  for (std::uint16_t attribute : tiles.tileAttribute)
    json.Unsigned(attribute);
  json.EndArray();
  json.Key("storedBytes");
  json.Unsigned(totals.stored);
  json.Key("convertedBytes");
  json.Unsigned(totals.converted);
  json.Key("compressionRatio");
  // The same rule as the text output, so a ratio appears in one form exactly when it appears in
  // the other.
  if (HasRatio(cube, totals)) {
    json.Ratio(static_cast<double>(totals.converted) / static_cast<double>(totals.stored));
  } else {
    json.Null();
  }
  json.EndObject();
}

void JsonCube(JsonWriter& json, const CubeFileCube& cube) {
  json.BeginObject();
  json.Key("number");
  json.Signed(cube.number);
  json.Key("offset");
  json.Unsigned(cube.offset);
  json.Key("length");
  json.Unsigned(cube.end - cube.offset);
  json.Key("format");
  json.Signed(cube.format);
  json.Key("formatName");
  // null when the format has no name, where the text prints "unknown format".
  if (const char* name = CubeFormatName(cube.format)) {
    json.String(name);
  } else {
    json.Null();
  }
  json.Key("chunkFlags");
  json.Unsigned(cube.chunkFlags);
  json.Key("defaultTileAttribute");
  json.Unsigned(cube.defaultTileAttribute);
  json.Key("tilesRead");
  json.Bool(cube.tilesRead);
  JsonVector(json, "cameraPosition", cube.cameraPosition);
  JsonVector(json, "cameraOrientation", cube.cameraOrientation);
  JsonVector(json, "cameraUp", cube.cameraUp);
  json.Key("faces");
  json.BeginArray();
  for (int face = 1; face <= kFacesPerCube; ++face)
    JsonFace(json, cube, face);
  json.EndArray();
  json.EndObject();
}

void JsonProblem(JsonWriter& json, const CubeFileProblem& problem) {
  json.BeginObject();
  json.Key("kind");
  json.String(CubeFileProblemKindName(problem.kind));
  json.Key("cube");
  // cube and face are null when 0 or less. tile is null only when negative, because tile 0 is a
  // real tile.
  json.OptionalSigned(problem.cube > 0, problem.cube);
  json.Key("face");
  json.OptionalSigned(problem.face > 0, problem.face);
  json.Key("tile");
  json.OptionalSigned(problem.tile >= 0, problem.tile);
  json.Key("offset");
  json.Unsigned(problem.offset);
  json.Key("text");
  json.String(problem.text);
  json.EndObject();
}

// Writes one object per run, followed by a newline. The problems array holds only the listed
// problems; the unlisted count follows separately.
void PrintJson(const CubeFileReader& reader, const std::string& path, std::FILE* out) {
  JsonWriter json(out);
  json.BeginObject();
  json.Key("file");
  json.String(path);
  json.Key("size");
  json.Unsigned(reader.FileSize());
  json.Key("valid");
  json.Bool(reader.Valid());
  json.Key("colorMapCount");
  json.Unsigned(reader.ColorMapCount());
  json.Key("cubeCount");
  json.Unsigned(reader.CubeCount());
  JsonOffsets(json, "colorMapOffsets", reader.ColorMapOffsets());
  JsonOffsets(json, "cubeOffsets", reader.CubeOffsets());
  JsonPalette(json, reader.Palette());
  json.Key("cubes");
  json.BeginArray();
  for (const CubeFileCube& cube : reader.Cubes())
    JsonCube(json, cube);
  json.EndArray();
  json.Key("unusedBytes");
  json.Unsigned(reader.UnusedBytes());
  json.Key("problems");
  json.BeginArray();
  for (const CubeFileProblem& problem : reader.Problems())
    JsonProblem(json, problem);
  json.EndArray();
  json.Key("unlistedProblems");
  json.Unsigned(reader.UnlistedProblems());
  json.EndObject();
  std::fputc('\n', out);
}

}  // namespace

// The help text states the exit codes: 0 for valid, 1 for invalid, 2 for a usage error.
CommandSyntax InspectCommandSyntax() {
  CommandSyntax syntax = CommandNamed("inspect", "summarise a cube file and check it");
  syntax.forms = {{"FILE.cub", "[--json]"}};
  syntax.options = {
      {.id = kJson, .longName = "--json", .help = "print the same as one JSON object"}};
  syntax.operands = {"cube file", 1, 1};
  syntax.description =
      "Summarises a cube file (counts and offsets, the colour map, every cube and face) and "
      "checks it. Exit status 0 for a valid file, 1 for an invalid one (each problem on its "
      "own line), 2 for a usage error.";
  syntax.examples = "example: panomix inspect demo/demo.cub\n";
  return syntax;
}

int RunInspectCommand(const Arguments& args) {
  const CommandSyntax syntax = InspectCommandSyntax();
  ParsedArguments parsed;
  if (const std::optional<int> status = ReadCommandLine(syntax, args, parsed)) return *status;
  const bool json = parsed.Has(kJson);
  const std::vector<std::string>& paths = parsed.operands;
  if (!OpensAsCubeFile("inspect", paths[0])) return kExitFailed;
  CubeFileReader reader;
  // The result of the read is ignored. The summary shows whatever was read, and Valid() alone
  // decides the exit status.
  reader.ReadFile(paths[0]);
  if (json) {
    PrintJson(reader, paths[0], stdout);
  } else {
    PrintText(reader, paths[0], stdout);
  }
  return reader.Valid() ? kExitOk : kExitFailed;
}

}  // namespace panomix::cli
