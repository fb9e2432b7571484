#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "colormap/ColorMap.h"
#include "colormap/PaletteChunk.h"
#include "cubefile/Cube.h"
#include "cubefile/CubeFileFormat.h"
#include "pixel/PixelFormat.h"

// Reading a whole cube file back: the container's counts and tables, the palette chunk
// and every cube chunk (with or without tile offset table, alignment and tile
// attributes). Every count, offset, length and size is checked against the file and the
// format before it is used, and everything found wrong is kept as a problem that names
// its reason and its place. Turning tiles into pixels is the tile decoder's
// (cubefile/TileDecoder.h).
namespace panomix {

class ByteReader;

// Why a cube file, or a part of it, is not what the build writes.
enum class CubeFileProblemKind {
  kCannotOpen,             // the file cannot be opened or read
  kTruncatedHeader,        // fewer than the 8 bytes of the two counts
  kColorMapCount,          // a count of colour maps other than 1
  kTablesPastEnd,          // the offset tables reach past the end of the file
  kChunkOffsetOutOfRange,  // a chunk offset inside the counts and tables, or at or past the end
  kCubeNotWritten,         // cube table entries of 0: the build stopped before those cubes
  kChunksOverlap,          // a chunk that begins or runs inside another one
  kPaletteTruncated,       // the palette chunk ends early
  kPaletteEntryRange,      // first and count name entries outside 0 to 255
  kPaletteTableLength,     // a stored palette table longer than the table itself
  kPaletteTableStream,     // a compressed palette table that does not expand to its size
  kStreamLengthWord,       // an LZW stream whose length word is not the stored length
  kCubeHeaderTruncated,    // a cube chunk ends in its header, attributes or offset table
  kUnknownChunkFlags,      // cube chunk flag bits other than 0, 1 and 2
  kUnknownFormat,          // a format code outside 1 to 15
  kPaddingTruncated,       // alignment padding runs past the end of the file
  kPaddingNotZero,         // alignment padding that holds other bytes than zeros
  kOffsetTableMismatch,    // tile offset table entries that are not where the records are
  kTileTruncated,          // a tile record that runs past the end of the file
  kTileSizeOutOfRange,     // a size word below 0 or above the tile's converted size
  kFractalTileData,        // a "CompressedFractalFIF" record that holds bytes
  kTileStream,             // an LZW tile that does not expand to its converted size
  kPaletteIndexRange,      // a palette tile pixel that names an entry outside those in use
  kInverseTablesDisagree,  // a 565 cell of even green and its 555 cell name different entries
  kInverseTableNotBuilt,   // an inverse table cell that names another entry than the build gives
};

// A stable identifier of the kind (lower case, words joined by '-'), for machine output.
const char* CubeFileProblemKindName(CubeFileProblemKind kind);

struct CubeFileProblem {
  CubeFileProblemKind kind = CubeFileProblemKind::kCannotOpen;
  int cube = 0;              // 1 to N (entry cube - 1 of the cube table); 0 when none
  int face = 0;              // 1 to 6; 0 when none
  int tile = -1;             // 0 to 15; -1 when none
  std::uint64_t offset = 0;  // the absolute byte position where the fault lies
  std::string text;          // one line: the place, then what is wrong
};

// A file that holds more problems than this lists only the first; the rest are counted.
inline constexpr std::size_t kMaxListedProblems = 1000;

enum class TileEncoding : std::uint8_t {
  kNotStored,   // the mask bit is clear: no record
  kRaw,         // the record holds the converted tile
  kLzw,         // the record holds an LZW stream of the converted tile
  kNoPixels,    // a "CompressedFractalFIF" record: a size word, no pixel data
  kUnreadable,  // stored, but its record could not be located or read
};

struct CubeFileTile {
  TileEncoding encoding = TileEncoding::kNotStored;
  // The record lies within the file and, for LZW, expands to exactly the converted size.
  bool sound = false;
  std::uint32_t storedSize = 0;    // bytes of tile data in the record (no size word)
  std::uint64_t recordOffset = 0;  // where the record begins, or would begin
  std::uint64_t dataOffset = 0;    // where its tile data begin

  bool HasPixels() const {
    return sound && (encoding == TileEncoding::kRaw || encoding == TileEncoding::kLzw);
  }
};

struct CubeFileFace {
  std::uint16_t tileMask = 0;
  std::uint32_t resolutionCodes = 0;
  std::uint16_t tileAttribute[kTilesPerFace] = {};
  CubeFileTile tiles[kTilesPerFace];

  bool Stored(int tile) const { return (tileMask >> tile) & 1u; }
  // 64, 128, 256 or 512.
  int Resolution(int tile) const;
};

// One cube chunk whose 80-byte header could be read.
struct CubeFileCube {
  int number = 0;            // 1 to N: its entry in the cube table, its section Cube_<number>
  std::uint64_t offset = 0;  // where the chunk begins
  std::uint64_t end = 0;     // where the last byte read of it ends
  bool tilesRead = false;    // every record was located (the format is known, none ran short)
  CubeFormat format = kFormatNone;
  std::uint16_t chunkFlags = 0;
  std::uint16_t defaultTileAttribute = 0;
  Vector3 cameraPosition;
  Vector3 cameraOrientation;
  Vector3 cameraUp;
  CubeFileFace faces[kFacesPerCube];

  // Bytes of the converted tile `tile` of face `face` (1 to 6): bytes per pixel x r x r.
  std::uint32_t ConvertedSize(int face, int tile) const;
};

// A palette table as the chunk reader found it.
using CubeFilePaletteTable = PaletteChunkTable;

struct CubeFilePalette {
  bool present = false;  // its 12-byte header could be read
  std::uint64_t offset = 0;
  std::uint64_t end = 0;
  std::int32_t first = 0;
  std::int32_t count = 0;
  std::uint32_t compressedFlag = 0;
  CubeFilePaletteTable tables[3];
  // Whether `colors` holds the stored colour table, so that palette tiles can be drawn.
  bool colorsUsable = false;
  std::uint8_t colors[kPaletteSize][3] = {};
};

// Reads and checks one cube file. A reader is used once: ReadFile or Parse, then the
// accessors and the decoders.
class CubeFileReader {
 public:
  // Reads the file at `path` into memory and checks it. False when it cannot be read at
  // all; that reason is then the one problem.
  bool ReadFile(const std::string& path);
  // Checks a cube file held by the caller, who keeps the bytes alive while the reader
  // is in use.
  void Parse(std::span<const std::uint8_t> bytes);

  bool Valid() const { return problems_.empty() && unlistedProblems_ == 0; }
  const std::vector<CubeFileProblem>& Problems() const { return problems_; }
  // Problems found beyond the first kMaxListedProblems.
  std::size_t UnlistedProblems() const { return unlistedProblems_; }

  std::uint64_t FileSize() const { return bytes_.size(); }
  std::uint32_t ColorMapCount() const { return mapCount_; }
  std::uint32_t CubeCount() const { return cubeCount_; }
  // The tables as stored; empty when they do not fit in the file.
  const std::vector<std::uint32_t>& ColorMapOffsets() const { return mapOffsets_; }
  const std::vector<std::uint32_t>& CubeOffsets() const { return cubeOffsets_; }
  const CubeFilePalette& Palette() const { return palette_; }
  // The cube chunks whose headers could be read, in the order of the cube table.
  const std::vector<CubeFileCube>& Cubes() const { return cubes_; }
  // The cube of entry `number` (1 to N), or null when its chunk could not be read.
  const CubeFileCube* FindCube(int number) const;
  // Bytes that belong to no chunk and to neither the counts nor the tables.
  std::uint64_t UnusedBytes() const { return unusedBytes_; }

  // The stored data of a tile with pixels (the converted bytes, or their LZW stream),
  // within the file; empty for any other tile. TileDecoder turns them into pixels.
  std::span<const std::uint8_t> TileData(const CubeFileTile& tile) const;

 private:
  void Reset();
  struct Place {
    const char* part = nullptr;  // the part of the file, for places outside the cubes
    int cube = 0;
    int face = 0;
    int tile = -1;
    std::uint64_t offset = 0;
  };
  void Problem(CubeFileProblemKind kind, const Place& place, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  void ParseContainer();
  void ParsePalette(std::uint64_t offset, std::uint64_t entryAt);
  void CheckInverseTableCells(const PaletteTables& tables);
  std::uint64_t CellOffset(int table, int cell) const;
  void CheckPaletteIndices(const CubeFileCube& cube, int face, int tile,
                           std::span<const std::uint8_t> indices, bool raw);
  void PaletteProblem(const PaletteChunkProblem& problem, const PaletteChunkRead& read);
  void ParseCube(int number, std::uint64_t offset, std::uint64_t entryAt);
  bool ReadCubeHeader(CubeFileCube& cube, ByteReader& in);
  void ReadChunkBody(CubeFileCube& cube, ByteReader& in);
  bool ReadTileAttributes(CubeFileCube& cube, ByteReader& in);
  bool ReadOffsetTable(const CubeFileCube& cube, ByteReader& in,
                       std::uint32_t (&table)[kTilesPerCube]);
  // The records of the stored tiles in file order; a record that cannot be read ends the
  // walk, and leaves the tiles after it unreadable.
  void ReadTiles(CubeFileCube& cube, ByteReader& in, const std::uint32_t* offsetTable,
                 std::uint64_t tableAt);
  bool ReadTileRecord(CubeFileCube& cube, int face, int tile, ByteReader& in);
  bool ReadTileSizeWord(const CubeFileCube& cube, int face, int tile, ByteReader& in,
                        std::uint32_t& stored);
  void CheckTileData(CubeFileCube& cube, int face, int tile, std::span<const std::uint8_t> data);
  bool SkipPadding(const CubeFileCube& cube, int face, int tile, ByteReader& in);
  bool ChunkOffsetInRange(std::uint64_t offset, Place place, std::uint64_t entryAt);
  bool ClaimExtent(std::uint64_t begin, std::uint64_t end, int owner, const Place& place);
  void RecordExtent(std::uint64_t begin, std::uint64_t end, int owner, const Place& place);
  bool CheckStream(std::uint8_t* dst, std::span<const std::uint8_t> stream, std::uint32_t size,
                   CubeFileProblemKind kind, const Place& place, const char* what);

  std::vector<std::uint8_t> owned_;
  // The file ReadFile maps, shared by copies of the reader; its pages are read in as the
  // parse and the decoding reach them, so a file of any size costs only what is looked at.
  std::shared_ptr<const void> mapped_;
  std::span<const std::uint8_t> bytes_;
  std::vector<CubeFileProblem> problems_;
  std::size_t unlistedProblems_ = 0;
  std::uint32_t mapCount_ = 0;
  std::uint32_t cubeCount_ = 0;
  std::uint64_t tablesEnd_ = 0;
  std::vector<std::uint32_t> mapOffsets_;
  std::vector<std::uint32_t> cubeOffsets_;
  CubeFilePalette palette_;
  // The entries in use, begin to end - 1, once the palette chunk's header read soundly.
  bool entriesKnown_ = false;
  int entriesBegin_ = 0;
  int entriesEnd_ = 0;
  std::vector<CubeFileCube> cubes_;
  // The parts of the file taken so far, by where they begin; they never overlap. The
  // owner is -1 for the counts and tables, 0 for the palette chunk, n for cube n.
  struct Extent {
    std::uint64_t end;
    int owner;
  };
  std::map<std::uint64_t, Extent> extents_;
  std::uint64_t unusedBytes_ = 0;
  std::vector<std::uint8_t> scratch_;  // one expanded tile or table, to check its stream
};

}  // namespace panomix
