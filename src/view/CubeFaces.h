#pragma once

#include <cstdint>
#include <vector>

#include "view/ViewCube.h"

// The one place where the renderer meets the cube file reader.
namespace panomix {

class CubeFileReader;
struct CubeFileCube;

// One stored tile as red, green, blue pixels at its stored resolution, side x side, top
// row first, with a byte per pixel that is non-zero for the colour key (empty when the
// tile holds none).
struct DecodedTile {
  int side = 0;
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> keys;
};

// Decodes tile `tile` of face `face` (1 to 6). False for a tile without pixels, and for a
// palette tile whose colour table could not be read.
bool DecodeTilePixels(const CubeFileReader& reader, const CubeFileCube& cube, int face, int tile,
                      DecodedTile& out);

// The full-resolution tile side, which the file does not record: the build keeps some
// tile at full resolution in most cubes, so the largest stored resolution is the best
// estimate (never below 64, the smallest resolution). A tile of r stored pixels repeats
// its neighbours in a ring r / side pixels wide.
int EstimateSourceTileSide(const CubeFileCube& cube);

// Decodes every tile of `cube` into `view`: tiles with pixels at their stored
// resolution with their colour-key pixels marked, every other tile as a checkerboard.
void LoadViewCube(const CubeFileReader& reader, const CubeFileCube& cube, ViewCube& view);

}  // namespace panomix
