#include "pipeline/Tiling.h"

#include <algorithm>
#include <cstring>

#include "colormap/ColorMap.h"
#include "compress/Lzw.h"
#include "pipeline/TilingScratch.h"
#include "pixel/ColorKey.h"
#include "pixel/Convert.h"
#include "pixel/Reduce.h"

namespace panomix {
namespace {

constexpr std::uint8_t kAlphaThreshold = 128;

// The smallest k with tileSide >> k at most `resolution`.
int ReductionLevel(int tileSide, int resolution) {
  int level = 0;
  while ((tileSide >> level) > resolution)
    ++level;
  return level;
}

}  // namespace

bool TileFace(Cube& cube, TilingScratch& tilingScratch, int face, std::uint16_t tileMask,
              std::uint32_t resolutionCodes, const std::uint8_t* pixels, int side, int rowLength,
              PixelLayout layout, const ColorMap* colorMap) {
  if (!ValidFace(face)) return false;
  const std::int32_t format = cube.format;
  FaceTiles& tiles = cube.faces[face - 1];
  tiles.resolutionCodes = resolutionCodes;
  tiles.tileMask = tileMask;

  const std::size_t sourceBytes = static_cast<std::size_t>(LayoutBytesPerPixel(layout));
  const std::size_t storedBytes = static_cast<std::size_t>(CubeFormatBytesPerPixel(format));
  const int tileSide = side / kTilesPerRow;
  for (int row = 0; row < kTilesPerRow; ++row) {
    for (int column = 0; column < kTilesPerRow; ++column) {
      const int t = row * kTilesPerRow + column;
      if (!(tileMask & (1u << t))) continue;
      // Each product is divided by 4 on its own, as the tile grid is defined.
      const std::uint8_t* source =
          pixels + sourceBytes * (static_cast<std::size_t>(row) * rowLength * side / 4 +
                                  static_cast<std::size_t>(side) * column / 4);
      const int r = TileResolution(resolutionCodes, column, row);
      const int level = ReductionLevel(tileSide, r);
      const std::size_t tilePixels = static_cast<std::size_t>(r) * r;
      std::size_t scratchBytes = sourceBytes * tileSide * tileSide;
      if (CompressesTiles(format)) scratchBytes = std::max(scratchBytes, storedBytes * tilePixels);
      std::uint8_t* scratch = TilingScratchFor(tilingScratch, cube, scratchBytes);
      if (scratch == nullptr) return false;

      if (format == kFormatCompressedFractalFIF) {
        // No encoder exists for this format: the tile is reduced and stored empty.
        ReduceTile(scratch, source, r, r, r, rowLength, level, layout, colorMap);
        continue;
      }
      const std::size_t size = storedBytes * tilePixels;
      auto* data = static_cast<std::uint8_t*>(cube.Alloc(size));
      if (data == nullptr) return false;
      tiles.tileData[t] = data;
      tiles.tileSize[t] = static_cast<std::int32_t>(size);
      ReduceTile(scratch, source, r, r, r, rowLength, level, layout, colorMap);
      ConvertPixels(PixelView{data, r, r, r, CubeFormatLayout(format)},
                    ConstPixelView{scratch, r, r, r, layout},
                    ConvertOptions{true, colorMap, nullptr, kAlphaThreshold, kColorKey888});
      if (CompressesTiles(format)) {
        const std::uint32_t compressed = LzwEncode(data, scratch, static_cast<std::uint32_t>(size));
        if (compressed < size) {
          std::memcpy(data, scratch, compressed);
          tiles.tileSize[t] = static_cast<std::int32_t>(compressed);
        }
      }
    }
  }
  return true;
}

}  // namespace panomix
