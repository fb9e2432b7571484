#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/PixelFormat.h"
#include "pixel/PixelRefusal.h"
#include "pixel/PixelView.h"
#include "pixel/SimdPath.h"

namespace panomix {

struct PaletteTables;

// Floyd-Steinberg error diffusion to 5-bit channel levels in 16.16 fixed point, with the
// quantised colour written in one pass to any combination of 888 bytes, 565 words, 555
// words and palette indices (through the palette's 15-bit inverse table).
//
// The destinations of one dither pass, all of the source's size and sharing one stride in
// pixels of each destination's own layout. A null destination is not written. A
// destination may be the source itself when its pixels have the source's size and the
// strides are equal.
struct DitherTargets {
  std::uint8_t* rgb888 = nullptr;
  void* words565 = nullptr;
  void* words555 = nullptr;
  std::uint8_t* pal8 = nullptr;
  std::int32_t stride = 0;
};

// One cell of error state: red, green and blue in 16.16 fixed point.
struct DitherCell {
  std::int32_t red;
  std::int32_t green;
  std::int32_t blue;
};

// Where a row block comes from; the block is given back with std::free, so an allocator
// must return such memory or null. Null means std::malloc. Lets tests show how a failed
// allocation is handled.
using DitherRowAllocator = void* (*)(std::size_t bytes);

// Row storage of the dither: two rows in one block of 2 x capacity cells, rowB right
// after rowA. It belongs to whoever dithers (a worker's scratch, a sample counter), grows
// to the widest image dithered through it and lives until Release or its end. One
// storage serves one dither at a time.
struct DitherRows {
  explicit DitherRows(DitherRowAllocator allocator = nullptr) : allocate(allocator) {}
  DitherRows(const DitherRows&) = delete;
  DitherRows& operator=(const DitherRows&) = delete;
  ~DitherRows() { Release(); }

  // Gives the block back; the next dither allocates again.
  void Release();

  DitherCell* rowA = nullptr;
  DitherCell* rowB = nullptr;
  std::int32_t capacity = 0;
  DitherRowAllocator allocate;
};

// `src` has layout 555, 565 or 888; the rows are the caller's. The palette may be null
// unless `dst.pal8` is given; when given, a pixel that lands exactly on an entry colour
// keeps that colour and passes no error on. The rows run on the process's SimdPath; the
// bytes are the same on every path.
//
// Returns true (also for an empty image, with nothing written), or false with nothing
// written and the reason in `why` when given: an unknown source layout, a palette
// destination without palette tables, a negative size, or row storage that cannot be
// allocated.
bool DitherPixels(DitherRows& rows, const DitherTargets& dst, const ConstPixelView& src,
                  const PaletteTables* colorMap, PixelRefusal* why = nullptr);

namespace dither_detail {

// DitherPixels on the given path instead of the process's: the scalar rows alone (every
// path's reference), or with the SSE4.1 or AVX2 kernels where they apply. A path this
// processor lacks runs the scalar rows. Same arguments and results; exposed so that tests
// and benchmarks hold every path to the same bytes.
bool DitherPixelsOn(SimdPath path, DitherRows& rows, const DitherTargets& dst,
                    const ConstPixelView& src, const PaletteTables* colorMap,
                    PixelRefusal* why = nullptr);

}  // namespace dither_detail

}  // namespace panomix
