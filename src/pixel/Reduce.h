#pragma once

#include <cstdint>

#include "pixel/ColorKey.h"
#include "pixel/PixelFormat.h"
#include "pixel/PixelRefusal.h"

namespace panomix {

struct PaletteTables;

// Tile reduction by 2^level in both directions, in the image's own layout, by repeated
// 2 x 2 box reductions. Width and height are those of the result: the source region read
// is (width << level) x (height << level) pixels, which the caller must provide. Strides
// count pixels. Magenta takes no part in the averages of 16-bit and palette images.
//
// Sizes of 0 write nothing and succeed; negative sizes and levels, and levels whose
// source region does not fit in memory arithmetic, are refused with nothing written.

// Mode bits of the 16-bit halvings. With both set, HalveFast wins; with neither, the
// plain average over all four samples.
inline constexpr std::int32_t HalveFast = 1;
inline constexpr std::int32_t HalveKeyed = 2;

// Dispatch by layout (8, 555, 565, 888); only the palette reduction reads the palette.
// Returns true, or false with nothing written and the reason in `why` when given.
bool ReduceTile(void* dst, const void* src, std::int32_t width, std::int32_t height,
                std::int32_t dstStride, std::int32_t srcStride, std::int32_t level,
                PixelLayout layout, const PaletteTables* colorMap, PixelRefusal* why = nullptr);

// Level 0 copies rows; level 1 halves straight into the destination; deeper levels
// work in place inside one temporary buffer. False with nothing written on refusal.
bool Reduce888(void* dst, const void* src, std::int32_t width, std::int32_t height,
               std::int32_t dstStride, std::int32_t srcStride, std::int32_t level);
bool Reduce555(void* dst, const void* src, std::int32_t width, std::int32_t height,
               std::int32_t dstStride, std::int32_t srcStride, std::int32_t level);
bool Reduce565(void* dst, const void* src, std::int32_t width, std::int32_t height,
               std::int32_t dstStride, std::int32_t srcStride, std::int32_t level);
// Level 0 needs no palette; deeper levels without one write nothing and return false.
bool ReducePal8(void* dst, const void* src, std::int32_t width, std::int32_t height,
                std::int32_t dstStride, std::int32_t srcStride, std::int32_t level,
                const PaletteTables* colorMap);

// One 2 x 2 reduction. The destination may be the source itself when every output pixel
// lies at or before the first source pixel it reads (the in-place use of the reductions).
bool Halve888(void* dst, const void* src, std::int32_t width, std::int32_t height,
              std::int32_t dstStride, std::int32_t srcStride);
// `key` is compared with whole 16-bit words (low 16 bits used), bit 15 included.
bool Halve555(void* dst, const void* src, std::int32_t width, std::int32_t height,
              std::int32_t dstStride, std::int32_t srcStride, std::int32_t mode, std::uint32_t key);
bool Halve565(void* dst, const void* src, std::int32_t width, std::int32_t height,
              std::int32_t dstStride, std::int32_t srcStride, std::int32_t mode, std::uint32_t key);
// The key is the lowest entry of `colors` that is exactly (255, 0, 255), if any.
// Returns false with nothing written without palette tables.
bool HalvePal8(void* dst, const void* src, std::int32_t width, std::int32_t height,
               std::int32_t dstStride, std::int32_t srcStride, const PaletteTables* colorMap);

}  // namespace panomix
