#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pixel/PixelFormat.h"

// The renderer's form of one cube: every tile of every face as red, green, blue pixels at
// its stored resolution, ready to be sampled. Tiles without pixels and colour-key pixels
// are already painted with their patterns, so that sampling treats every tile alike.
namespace panomix {

inline constexpr int kViewFaces = 6;
inline constexpr int kViewTilesPerRow = 4;
inline constexpr int kViewTilesPerFace = kViewTilesPerRow * kViewTilesPerRow;

// Side of the plane that stands in for a tile without pixels, and of its squares.
inline constexpr int kCheckerTileSide = 64;
inline constexpr int kCheckerSquare = 8;

struct ViewTile {
  int side = 0;      // stored resolution r: r x r pixels
  float border = 0;  // width of the ring that repeats the neighbours, in stored pixels
  bool hasPixels = false;
  // side x side pixels, top row first, each red | green << 8 | blue << 16: one load per
  // pixel, and red and blue (green and the empty byte) weighed in one multiplication.
  std::vector<std::uint32_t> texels;
};

inline std::uint32_t PackTexel(const std::uint8_t* rgb) {
  return rgb[0] | (rgb[1] << 8) | (static_cast<std::uint32_t>(rgb[2]) << 16);
}

struct ViewCube {
  int number = 0;
  CubeFormat format = kFormatNone;
  // The side of a full-resolution tile (including its border) that the stored tiles
  // were reduced from; the file does not record it, so the loader estimates it.
  int sourceTileSide = 0;
  // [face - 1][row * 4 + column]. std::array rather than a built-in array: the viewer copies
  // whole cubes, and clang-tidy mistakes the implicit copy loop's names for reserved ones.
  std::array<std::array<ViewTile, kViewTilesPerFace>, kViewFaces> tiles;

  // The largest stored resolution among tiles with pixels, or 0 when none has any.
  int LargestResolution() const;
  // Pixels across a face's picture (its tiles' interiors) at the largest resolution.
  int PictureSide() const;
};

// Fills `tile` with the checkerboard that marks a tile without pixels.
void MakeCheckerTile(ViewTile& tile);

// Fills `tile` from r x r red, green, blue pixels and a mask of colour-key pixels (one
// byte per pixel, non-zero for the key; may be empty). Key pixels become diagonal stripes
// so that they stand out from any picture, magenta included.
void MakePictureTile(ViewTile& tile, int side, float border, const std::vector<std::uint8_t>& rgb,
                     const std::vector<std::uint8_t>& keyMask);

}  // namespace panomix
