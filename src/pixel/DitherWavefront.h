#pragma once

#include <cstdint>

#include "pixel/Dither.h"

// The dither of 888 pixels to 5-bit levels (no palette), run as a wavefront: a block of
// rows goes through the vector lanes at once, one row to a lane, each row two pixels
// behind the row above, since a pixel needs the errors of the row above up to its right
// neighbour. Every pixel is computed in the arithmetic and order of the scalar row
// (Dither.cpp), so the bytes are the same. Each kernel is built in a file of its own with
// its instruction set; callers reach it only after the processor was seen to have it.
namespace panomix::dither_wavefront {

// The image of one dither: `rows` holds the first row's cells in rowA and has room for
// the width in rowB; `out` may be `src` (same stride) or a separate 888 image.
struct WavefrontImage {
  const std::uint8_t* src;
  std::uint8_t* out;
  std::int32_t width;
  std::int32_t height;
  std::int32_t srcStride;  // pixels
  std::int32_t outStride;  // pixels
};

// Dithers whole blocks of rows from the top and returns the number of rows done, a
// multiple of the block height; the cells of the next row are then in rows.rowA, as the
// scalar row expects them for the rest.
std::int32_t DitherBlocksSse41(DitherRows& rows, const WavefrontImage& image);
std::int32_t DitherBlocksAvx2(DitherRows& rows, const WavefrontImage& image);

}  // namespace panomix::dither_wavefront
