#include "view/CubeFaces.h"

#include <algorithm>
#include <vector>

#include "cubefile/CubeFileReader.h"
#include "pixel/ColorKey.h"

namespace panomix {
namespace {

// The alpha nibble below which the build's conversions treat a 4444 pixel as the key.
constexpr unsigned kTransparentNibble = 8;

unsigned Word(const std::uint8_t* p) {
  return p[0] | (p[1] << 8);
}

// Whether the converted pixel `stored` (its decoded colour `rgb`) is the colour key.
bool IsColorKey(PixelLayout layout, const std::uint8_t* stored, const std::uint8_t* rgb) {
  switch (layout) {
    case kLayout555:
      return Word(stored) == kKey555;
    case kLayout565:
      return Word(stored) == kKey565;
    case kLayout1555:
      return (Word(stored) & 0x8000) == 0;
    case kLayout4444:
      return (Word(stored) >> 12) < kTransparentNibble;
    default:
      return std::equal(rgb, rgb + 3, kColorKeyRgb);
  }
}

}  // namespace

int EstimateSourceTileSide(const CubeFileCube& cube) {
  int side = 64;
  for (const CubeFileFace& face : cube.faces) {
    for (int t = 0; t < kTilesPerFace; ++t) {
      if (face.tiles[t].HasPixels()) side = std::max(side, face.Resolution(t));
    }
  }
  return side;
}

bool DecodeTilePixels(const CubeFileReader& reader, const CubeFileCube& cube, int face, int tile,
                      DecodedTile& out) {
  std::vector<std::uint8_t> converted;
  if (!reader.DecodeTile(cube, face, tile, converted)) return false;
  const int r = cube.faces[face - 1].Resolution(tile);
  const std::size_t count = static_cast<std::size_t>(r) * r;
  const CubeFilePalette& palette = reader.Palette();
  out.side = r;
  out.rgb.assign(count * 3, 0);
  if (!StoredPixelsToRgb(cube.format, converted.data(), count,
                         palette.colorsUsable ? palette.colors : nullptr, out.rgb.data())) {
    return false;
  }
  const PixelLayout layout = CubeFormatLayout(cube.format);
  const std::size_t bytes = static_cast<std::size_t>(CubeFormatBytesPerPixel(cube.format));
  out.keys.assign(count, 0);
  bool anyKey = false;
  for (std::size_t i = 0; i < count; ++i) {
    out.keys[i] = IsColorKey(layout, &converted[i * bytes], &out.rgb[i * 3]);
    anyKey |= out.keys[i] != 0;
  }
  if (!anyKey) out.keys.clear();
  return true;
}

namespace {

bool LoadTile(const CubeFileReader& reader, const CubeFileCube& cube, int face, int tile,
              int sourceSide, ViewTile& view) {
  DecodedTile decoded;
  if (!DecodeTilePixels(reader, cube, face, tile, decoded)) return false;
  MakePictureTile(view, decoded.side, static_cast<float>(decoded.side) / sourceSide, decoded.rgb,
                  decoded.keys);
  return true;
}

}  // namespace

void LoadViewCube(const CubeFileReader& reader, const CubeFileCube& cube, ViewCube& view) {
  view.number = cube.number;
  view.format = cube.format;
  view.sourceTileSide = EstimateSourceTileSide(cube);
  for (int face = 1; face <= kViewFaces; ++face) {
    for (int tile = 0; tile < kViewTilesPerFace; ++tile) {
      ViewTile& target = view.tiles[face - 1][tile];
      if (!LoadTile(reader, cube, face, tile, view.sourceTileSide, target)) {
        MakeCheckerTile(target);
      }
    }
  }
}

}  // namespace panomix
