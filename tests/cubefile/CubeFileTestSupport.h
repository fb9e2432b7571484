#pragma once

// Small cube files written by the chunk writers themselves, for the reader's tests.
#include <cstdint>
#include <memory>
#include <vector>

#include "colormap/ColorMap.h"
#include "cubefile/Cube.h"

namespace panomix::test {

// Every tile at resolution 64.
inline constexpr std::uint32_t kAllAt64 = 0x55555555;

struct CubeReleaser {
  void operator()(Cube* cube) const { cube->Release(); }
};
using CubeHolder = std::unique_ptr<Cube, CubeReleaser>;
struct MapReleaser {
  void operator()(ColorMap* map) const { map->Release(); }
};
using MapHolder = std::unique_ptr<ColorMap, MapReleaser>;

// A map of 16 colours with its tables.
MapHolder SixteenColors();
// The same 16 colours with all 256 entries in use (the others black), so that palette
// tiles of any bytes name entries in use.
MapHolder SixteenColorsIn256Entries();

// The converted bytes of a 64 x 64 tile: smooth (so that LZW shortens it, palette indices
// below 16) or noise over all byte values (so that it does not).
std::vector<std::uint8_t> TileBytes(CubeFormat format, int face, int tile, bool noise);

// Gives face `face` (1 to 6) the tiles of `mask` at resolution 64, as the tiling would
// store them: converted bytes, LZW-compressed where the format asks and it is shorter.
void AddTiles(Cube& cube, int face, std::uint16_t mask, std::uint16_t noisyTiles = 0);

// A cube with camera vectors and default tile attribute 7, and no tiles.
CubeHolder MakeCube(CubeFormat format);

struct Chunk {
  Cube* cube;
  int options;  // the chunk writer's options
};

// A cube file as the build driver lays it out, each cube written with its options.
std::vector<std::uint8_t> WriteCubeFile(ColorMap& map, const std::vector<Chunk>& chunks,
                                        int compressPalette = 1);

// A file of two cubes: Uncompressed888 with every tile (tiles 4 to 7 of each face noise)
// and CompressedLZW565 without tile 15 of any face.
std::vector<std::uint8_t> TwoCubeFile();

}  // namespace panomix::test
