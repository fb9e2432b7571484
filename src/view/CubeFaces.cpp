/*
 * Turns a cube's stored tiles into view tiles: each tile is decoded through one TileDecoder, and
 * tiles with pixels become picture tiles with colours, a colour-key mask and a scale, while all
 * others become checkerboards. The estimated full-resolution side is found first, because every
 * tile's scale depends on it.
 */
#include "view/CubeFaces.h"

#include <algorithm>
#include <vector>

#include "cubefile/CubeFileReader.h"
#include "cubefile/TileDecoder.h"

namespace panomix {
namespace {

// The decoded tile's colours, and its transparent pixels as the mask of the colour key.
void MakeViewTile(const DecodedTile& decoded, int sourceSide, ViewTile& view) {
  const std::size_t count = static_cast<std::size_t>(decoded.side) * decoded.side;
  std::vector<std::uint8_t> rgb(count * 3);
  std::vector<std::uint8_t> keys(count);
  bool anyKey = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = &decoded.rgba[i * 4];
    std::copy(p, p + 3, &rgb[i * 3]);
    keys[i] = p[3] == kKeyAlpha;
    anyKey |= keys[i] != 0;
  }
  // With no key pixel the mask is passed empty.
  if (!anyKey) keys.clear();
  // The scale is the stored side over the full side: for example, 128 stored pixels of a 512-pixel
  // source gives 0.25.
  MakePictureTile(view, decoded.side, static_cast<float>(decoded.side) / sourceSide, rgb, keys);
}

}  // namespace

int EstimateSourceTileSide(const CubeFileCube& cube) {
  int side = 64;
  for (const CubeFileFace& face : cube.faces) {
    for (int t = 0; t < kTilesPerFace; ++t) {
      // Only tiles with pixels count, so empty tiles cannot raise the estimate.
      if (face.tiles[t].HasPixels()) side = std::max(side, face.Resolution(t));
    }
  }
  return side;
}

void LoadViewCube(const CubeFileReader& reader, const CubeFileCube& cube, ViewCube& view) {
  view.number = cube.number;
  view.format = cube.format;
  view.sourceTileSide = EstimateSourceTileSide(cube);
  TileDecoder decoder(reader);
  DecodedTile decoded;
  for (int face = 1; face <= kViewFaces; ++face) {
    for (int tile = 0; tile < kViewTilesPerFace; ++tile) {
      ViewTile& target = view.tiles[face - 1][tile];
      // One decoder and one DecodedTile are reused for every tile.
      if (decoder.DecodeTile(cube, face, tile, decoded) == TileState::kPixels) {
        MakeViewTile(decoded, view.sourceTileSide, target);
      } else {
        MakeCheckerTile(target);
      }
    }
  }
}

}  // namespace panomix
