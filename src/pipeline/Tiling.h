#pragma once

#include <cstdint>

#include "cubefile/Cube.h"
#include "pixel/PixelFormat.h"

namespace panomix {

class ColorMap;
struct TilingScratch;

// Cuts face `face` (1 to 6) of side `side` into its 4 x 4 tiles and stores in `cube`
// those whose mask bit is set: each reduced to its resolution (`resolutionCodes`),
// converted to the cube's format (dithered, through `colorMap`), and for the four LZW
// formats replaced by its compressed form where that is shorter. `rowLength` is the
// face's row stride in pixels, `layout` its pixel layout (555 or 888). The side must be
// a multiple of 4, and each stored tile's resolution the tile side divided by a power of
// two (the cube builder checks both). Reductions and compressed forms pass through
// `scratch`. False when a buffer cannot be allocated.
bool TileFace(Cube& cube, TilingScratch& scratch, int face, std::uint16_t tileMask,
              std::uint32_t resolutionCodes, const std::uint8_t* pixels, int side, int rowLength,
              PixelLayout layout, const ColorMap* colorMap);

}  // namespace panomix
