/*
 * Cuts a cube face into tile jobs and then makes each one. PlanFaceTiles runs once per face: it
 * records the face's mask and resolution codes in the cube, allocates each stored tile's block,
 * appends one TileJob per set mask bit, and raises scratchBytes to the largest buffer any job
 * needs. MakeTile then takes each job through a worker's scratch: reduce, convert into the block,
 * and for compressing formats encode and keep the shorter form.
 */
#include "pipeline/Tiling.h"

#include <algorithm>
#include <cstring>

#include "colormap/ColorMap.h"
#include "compress/Lzw.h"
#include "pixel/ColorKey.h"
#include "pixel/Convert.h"
#include "pixel/Reduce.h"

namespace panomix {
namespace {

constexpr std::uint8_t kAlphaThreshold = 128;

// The smallest k with tileSide >> k at most `resolution`.
int ReductionLevel(int tileSide, int resolution) {
  // Example: tileSide 256 and resolution 64 try 256, then 128, and stop at 64, giving level 2; a
  // resolution at or above the side gives 0.
  int level = 0;
  while ((tileSide >> level) > resolution)
    ++level;
  return level;
}

}  // namespace

bool PlanFaceTiles(Cube& cube, int face, std::uint16_t tileMask, std::uint32_t resolutionCodes,
                   const std::uint8_t* pixels, int side, int rowLength, PixelLayout layout,
                   std::vector<TileJob>& jobs, std::size_t& scratchBytes) {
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
      // The source is the tile's top-left pixel: side 1024, rowLength 1024, row 1, column 2 lies
      // 262144 + 512 = 262656 pixels in, times sourceBytes.
      TileJob job;
      job.tiles = &tiles;
      job.index = t;
      // Each product is divided by 4 on its own, as the tile grid is defined.
      job.source = pixels + sourceBytes * (static_cast<std::size_t>(row) * rowLength * side / 4 +
                                           static_cast<std::size_t>(side) * column / 4);
      job.rowLength = rowLength;
      job.resolution = TileResolution(resolutionCodes, column, row);
      job.level = ReductionLevel(tileSide, job.resolution);
      job.layout = layout;
      job.format = format;
      const std::size_t tilePixels = static_cast<std::size_t>(job.resolution) * job.resolution;
      // The buffer takes the reduced tile in the source layout, sized by the full tile side to
      // cover any resolution; compressing formats also encode into it, so it must hold a converted
      // tile too.
      std::size_t need = sourceBytes * tileSide * tileSide;
      if (CompressesTiles(format)) need = std::max(need, storedBytes * tilePixels);
      scratchBytes = std::max(scratchBytes, need);
      if (format != kFormatCompressedFractalFIF) {
        job.size = storedBytes * tilePixels;
        job.data = static_cast<std::uint8_t*>(cube.Alloc(job.size));
        if (job.data == nullptr) return false;
        tiles.tileData[t] = job.data;
        tiles.tileSize[t] = static_cast<std::int32_t>(job.size);
      }
      jobs.push_back(job);
    }
  }
  return true;
}

void MakeTile(const TileJob& job, TilingScratch& tiling, const ColorMap* colorMap) {
  const int r = job.resolution;
  std::uint8_t* scratch = tiling.data;
  ReduceTile(scratch, job.source, r, r, r, job.rowLength, job.level, job.layout, colorMap);
  // No encoder exists for the fractal format: its tiles are reduced and stored empty.
  if (job.data == nullptr) return;
  ConvertPixels(
      PixelView{job.data, r, r, r, CubeFormatLayout(job.format)},
      ConstPixelView{scratch, r, r, r, job.layout},
      ConvertOptions{true, colorMap, nullptr, kAlphaThreshold, kColorKey888, &tiling.ditherRows});
  if (!CompressesTiles(job.format)) return;
  const std::uint32_t compressed =
      tiling.coder.Encode(job.data, scratch, static_cast<std::uint32_t>(job.size));
  // Output no shorter than the converted tile is dropped, leaving the block and tileSize as
  // converted.
  if (compressed < job.size) {
    std::memcpy(job.data, scratch, compressed);
    job.tiles->tileSize[job.index] = static_cast<std::int32_t>(compressed);
  }
}

}  // namespace panomix
