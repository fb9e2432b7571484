/*
 * Prepares one cube's tiles for the renderer and sizes a face's picture. MakeCheckerTile fills a
 * tile that has no pixels with a grey checkerboard and leaves hasPixels false, so
 * LargestResolution passes it over. MakePictureTile packs red, green, blue pixels into texels and
 * paints colour-key pixels as stripes. PictureSide builds on LargestResolution and the estimated
 * source side.
 */
#include "view/ViewCube.h"

#include <algorithm>

#include "cubefile/TileDecoder.h"
#include "foundation/Rounding.h"

namespace panomix {
namespace {

// Squares of the view's checkerboard: light where column plus row is even.
constexpr CheckerLevels kViewCheckerLevels = {160, 96};
// Key stripes: magenta on near black, four stored pixels wide.
constexpr std::uint8_t kStripeOn[3] = {255, 0, 255};
constexpr std::uint8_t kStripeOff[3] = {24, 24, 24};
constexpr int kStripeWidth = 4;

}  // namespace

int ViewCube::LargestResolution() const {
  int largest = 0;
  for (const auto& face : tiles) {
    for (const ViewTile& tile : face) {
      if (tile.hasPixels) largest = std::max(largest, tile.side);
    }
  }
  return largest;
}

int ViewCube::PictureSide() const {
  const int r = LargestResolution();
  // Nothing to measure, so the face falls back to four checker tiles of 64, which is 256 pixels.
  if (r == 0 || sourceTileSide <= 0) return kViewTilesPerRow * kCheckerTileSide;
  // The ring is one source pixel wide, scaled to stored pixels: r = 128 reduced from 128 gives a
  // border of 1 and a picture of 4 * (128 - 2) = 504.
  const double border = static_cast<double>(r) / sourceTileSide;
  return std::max(1, RoundNonNegative<int>(kViewTilesPerRow * (r - 2 * border)));
}

void MakeCheckerTile(ViewTile& tile) {
  tile.side = kCheckerTileSide;
  tile.border = 0;
  tile.hasPixels = false;
  tile.texels.resize(static_cast<std::size_t>(kCheckerTileSide) * kCheckerTileSide);
  for (int y = 0; y < kCheckerTileSide; ++y) {
    for (int x = 0; x < kCheckerTileSide; ++x) {
      const std::uint8_t level = CheckerLevel(x, y, kCheckerSquare, kViewCheckerLevels);
      const std::uint8_t grey[3] = {level, level, level};
      tile.texels[static_cast<std::size_t>(y) * kCheckerTileSide + x] = PackTexel(grey);
    }
  }
}

void MakePictureTile(ViewTile& tile, int side, float border, const std::vector<std::uint8_t>& rgb,
                     const std::vector<std::uint8_t>& keyMask) {
  tile.side = side;
  tile.border = border;
  tile.hasPixels = true;
  const std::size_t count = static_cast<std::size_t>(side) * side;
  tile.texels.resize(count);
  // rgb must hold 3 * side * side bytes, and keyMask, when not empty, must hold side * side.
  for (std::size_t i = 0; i < count; ++i)
    tile.texels[i] = PackTexel(&rgb[i * 3]);
  if (keyMask.empty()) return;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * side + x;
      if (keyMask[at] == 0) continue;
      // Bands run across the diagonal: x + y from 0 to 3 is on, 4 to 7 is off, and 8 to 11 is on
      // again.
      const bool on = ((x + y) / kStripeWidth) % 2 == 0;
      tile.texels[at] = PackTexel(on ? kStripeOn : kStripeOff);
    }
  }
}

}  // namespace panomix
