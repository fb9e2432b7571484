#pragma once

#include "view/ViewCube.h"

// The one place where the renderer takes its tiles from the tile decoder.
namespace panomix {

class CubeFileReader;
struct CubeFileCube;

// The full-resolution tile side, which the file does not record: the build keeps some
// tile at full resolution in most cubes, so the largest stored resolution is the best
// estimate (never below 64, the smallest resolution). A tile of r stored pixels repeats
// its neighbours in a ring r / side pixels wide.
int EstimateSourceTileSide(const CubeFileCube& cube);

// Decodes every tile of `cube` into `view`: tiles with pixels at their stored
// resolution with their colour-key pixels marked, every other tile as a checkerboard.
void LoadViewCube(const CubeFileReader& reader, const CubeFileCube& cube, ViewCube& view);

}  // namespace panomix
