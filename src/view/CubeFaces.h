#pragma once

#include "view/ViewCube.h"

// The one place where the renderer meets the cube file reader.
namespace panomix {

class CubeFileReader;
struct CubeFileCube;

// Decodes every tile of `cube` into `view`: tiles with pixels at their stored
// resolution with their colour-key pixels marked, every other tile as a checkerboard.
void LoadViewCube(const CubeFileReader& reader, const CubeFileCube& cube, ViewCube& view);

}  // namespace panomix
