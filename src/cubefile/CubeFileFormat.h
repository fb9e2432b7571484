#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "colormap/PaletteChunk.h"
#include "pixel/PixelFormat.h"

// The layout of a cube file, shared by its writer and its readers. All integers are
// little-endian.
//
// Container: the number of colour maps (always 1) and of cubes, then one offset per
// colour map and one per cube. Palette chunk: first, count, a compressed flag, then the
// colour table and the two inverse tables. Cube chunk: an 80-byte header, optional tile
// attributes, an optional tile offset table and alignment, then the stored tiles.
namespace panomix {

inline constexpr int kFacesPerCube = 6;
inline constexpr int kTilesPerRow = 4;
inline constexpr int kTilesPerFace = kTilesPerRow * kTilesPerRow;
inline constexpr int kTilesPerCube = kFacesPerCube * kTilesPerFace;

// The container's two counts and the tables after them.
inline constexpr std::uint32_t kCubeFileColorMaps = 1;
inline constexpr std::uint64_t kContainerCountsSize = 8;
inline constexpr std::uint64_t kColorMapTableStart = kContainerCountsSize;
inline constexpr std::uint64_t kCubeTableStart = kColorMapTableStart + 4 * kCubeFileColorMaps;

// The fixed header of a cube chunk (the palette chunk's is in colormap/PaletteChunk.h).
inline constexpr std::uint64_t kCubeChunkHeaderSize = 80;

// Cube chunk writer options and chunk flags.
inline constexpr int kChunkOffsetTable = 1;
inline constexpr int kChunkAligned = 2;
inline constexpr int kChunkTileAttributes = 4;
inline constexpr long kChunkAlignment = 2048;

// A tile's resolution as a two-bit code: 0 = 512, 1 = 64, 2 = 128, 3 = 256.
inline constexpr std::uint32_t kResolutionCodeOf128 = 2;
// Every tile stored at 128: the resolutions of a face without a "Face%1dResolution" key.
inline constexpr std::uint32_t kDefaultResolutionCodes = 0xAAAAAAAA;
inline constexpr std::uint16_t kAllTiles = 0xFFFF;
inline constexpr int kDefaultTileResolution = 128;

// 64, 128, 256 or 512: the resolution of the tile in `column` and `row` (0 to 3).
int TileResolution(std::uint32_t resolutionCodes, int column, int row);

// The formats whose converted tiles are LZW-compressed where that is shorter.
bool CompressesTiles(std::int32_t format);
// Codes 5 to 9 ("CompressedFractalFIF" and the four LZW formats) store each tile's byte
// count in front of it; the other formats' tiles have a size fixed by the format.
bool RecordCarriesSize(std::int32_t format);

bool ValidFace(int face);  // 1 to 6
bool ValidTile(int tile);  // 0 to 15

// Where the offset tables of `colorMaps` colour maps and `cubes` cubes end.
inline std::uint64_t ContainerTablesEnd(std::uint32_t colorMaps, std::uint32_t cubes) {
  return kContainerCountsSize + 4ull * colorMaps + 4ull * cubes;
}

// The two counts that open a cube file, and what they say about the tables after them.
// Every reader of a cube file judges its container by these rules.
struct ContainerCounts {
  std::uint32_t colorMaps = 0;
  std::uint32_t cubes = 0;

  bool OneColorMap() const { return colorMaps == kCubeFileColorMaps; }
  std::uint64_t TablesEnd() const { return ContainerTablesEnd(colorMaps, cubes); }
  bool TablesFit(std::uint64_t fileSize) const { return TablesEnd() <= fileSize; }
  // A chunk lies after the counts and tables and starts inside the file.
  bool ChunkOffsetInFile(std::uint64_t offset, std::uint64_t fileSize) const {
    return offset >= TablesEnd() && offset < fileSize;
  }
};

// Reads the counts from the first 8 bytes of `bytes`. False, with both counts 0, when
// there are fewer.
bool ReadContainerCounts(std::span<const std::uint8_t> bytes, ContainerCounts& counts);

// Writes the counts, the colour map table (its one entry pointing just past the tables)
// and a cube table of zeros that each cube's entry replaces as it is written. Leaves the
// stream just past the tables, where the palette chunk begins.
void WriteContainerHeader(std::FILE* out, std::uint32_t cubeCount);

// Writes entry `index` (0 for the first cube) of the cube table with `chunkOffset` and
// returns to `chunkOffset`.
void WriteCubeTableEntry(std::FILE* out, std::uint32_t index, std::uint32_t chunkOffset);

// Writes zero bytes up to the next multiple of 2048 of the absolute file position.
void PadToAlignment(std::FILE* out);
// A reader's counterpart: moves forward to the next multiple of 2048.
void SkipToAlignment(std::FILE* in);

}  // namespace panomix
