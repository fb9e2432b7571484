#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cubefile/Cube.h"
#include "pipeline/TilingScratch.h"
#include "pixel/PixelFormat.h"

namespace panomix {

class ColorMap;

// One stored tile of a face, placed and given its block, waiting to be made: reduced
// from `source` (rows `rowLength` pixels apart) to its resolution into a scratch buffer,
// converted to the cube's format (dithered, through the colour map) into `data` and,
// for the four LZW formats, replaced by its compressed form where that is shorter.
// Tiles are independent of each other: any number may be made at once, each through a
// scratch buffer of its own.
struct TileJob {
  FaceTiles* tiles = nullptr;
  int index = 0;  // 0 to 15, row by row
  const std::uint8_t* source = nullptr;
  int rowLength = 0;
  int resolution = 0;
  int level = 0;  // reductions by two from the tile side
  PixelLayout layout = kLayout888;
  std::int32_t format = 0;
  std::uint8_t* data = nullptr;  // null for the fractal format, which stores no pixels
  std::size_t size = 0;          // bytes of the converted tile
};

// Cuts face `face` (1 to 6) of side `side` into its 4 x 4 tiles: records its mask and
// resolutions in `cube`, allocates through the cube a block for each stored tile (mask
// bit set), and appends the tiles' jobs to `jobs`. `rowLength` is the face's row stride
// in pixels, `layout` its pixel layout (555 or 888). The side must be a multiple of 4,
// and each stored tile's resolution the tile side divided by a power of two (the cube
// builder checks both).
// `scratchBytes` is raised to the largest scratch buffer a job needs. False when the
// face number is invalid or a block cannot be allocated.
bool PlanFaceTiles(Cube& cube, int face, std::uint16_t tileMask, std::uint32_t resolutionCodes,
                   const std::uint8_t* pixels, int side, int rowLength, PixelLayout layout,
                   std::vector<TileJob>& jobs, std::size_t& scratchBytes);

// Makes one planned tile through a worker's `scratch`, whose buffer holds at least the
// planned bytes.
void MakeTile(const TileJob& job, TilingScratch& scratch, const ColorMap* colorMap);

}  // namespace panomix
