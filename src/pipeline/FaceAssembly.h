#pragma once

#include "image/Tga.h"

namespace panomix {

// Bytes of one pixel of a loaded face's plane: 2 for 16-bit faces, 3 otherwise.
int FacePixelSize(const TgaImage& face);

// Gives every one of the blocks x blocks tiles of a square face of width W a one-pixel
// border on all four sides, making it W + 2 * blocks wide: each border repeats the pixel
// just beyond it in the neighbouring tile, or the face's own edge pixel at the outside.
// 1 on success; 0 when the new buffer cannot be allocated (the face is then unchanged).
int EnlargeFace(TgaImage* face, int blocks);

// Copies the first inner line of each face into the border line of its neighbour along
// the seams of faces 1 to 5 (face 6 takes part in none), in the fixed order in which
// later steps read what earlier ones wrote. The faces must be square, of one width and
// one pixel size.
void StitchSeams(TgaImage* faces[6]);

}  // namespace panomix
