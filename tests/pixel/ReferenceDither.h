/*
 * Defines a plain error-diffusion dither that the optimised dither is compared against. Each
 * channel is held as a fixed-point value: the 8-bit level shifted left 16, so a 5-bit level sits
 * at bit 19. Each pixel is rounded to the nearest 5-bit step. When a palette is given, the 555
 * lookup picks an entry, and that entry's colour is used only if it equals the source exactly. The
 * rounding error is spread to the right and to the row below with weights of sixteenths. Two row
 * buffers alternate, so the next row is always loaded before errors are added to it.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "colormap/ColorMap.h"

// The error-diffusion dither written step by step in its plainest form, with its own
// rows: the yardstick that the optimised dither must match byte for byte.
namespace panomix::test {

// Rounds to a multiple of 0x80000, one 5-bit step, rounding up only past half a step. For example,
// 0x0C0000 stays at 0x080000, while 0x0C0001 becomes 0x100000. Just below the top, 0xFFFFFF rounds
// to 0x1000000.
inline std::int32_t ReferenceQuantise(std::int32_t v) {
  if (v < 0) return 0;
  if (v >= 0x1000000) return 0xFFFFFF;
  std::int32_t q = (v / 0x80000) * 0x80000;
  if (v - q > 0x40000) q = q + 0x80000;
  return q;
}

// Brings every layout to the same scale: 8-bit channels shift by 16, 5-bit channels by 19 and
// 6-bit 565 green by 18. Words are read low byte first.
inline void ReferenceReadRow(const std::uint8_t* src, int layout, int row, int width, int srcStride,
                             std::int32_t* cells) {
  for (int j = 0; j < width; ++j) {
    std::int32_t* cell = cells + 3 * j;
    if (layout == 888) {
      const std::uint8_t* p = src + (static_cast<long>(row) * srcStride + j) * 3;
      cell[0] = p[0] << 16;
      cell[1] = p[1] << 16;
      cell[2] = p[2] << 16;
    } else {
      const std::uint8_t* p = src + (static_cast<long>(row) * srcStride + j) * 2;
      const std::int32_t w = p[0] | (p[1] << 8);
      if (layout == 565) {
        cell[0] = ((w & 0xF800) >> 11) << 19;
        cell[1] = ((w & 0x07E0) >> 5) << 18;
        cell[2] = (w & 0x001F) << 19;
      } else {
        cell[0] = ((w & 0x7C00) >> 10) << 19;
        cell[1] = ((w & 0x03E0) >> 5) << 19;
        cell[2] = (w & 0x001F) << 19;
      }
    }
  }
}

// Source layout 888, 565 or 555; destinations as in DitherPixels.
inline void ReferenceDither(const std::uint8_t* src, int layout, int width, int height,
                            int srcStride, int dstStride, std::uint8_t* d888, std::uint8_t* d565,
                            std::uint8_t* d555, std::uint8_t* dPal, const ColorMap* map) {
  if (width == 0 || height == 0) return;
  std::vector<std::int32_t> block(static_cast<std::size_t>(2 * width * 3));
  std::int32_t* rowA = block.data();
  std::int32_t* rowB = block.data() + 3 * width;
  // The next row is read before the current one is dithered, so diffused errors add onto its
  // source values. On the last row the errors fall into the buffer just finished, which is never
  // read again.
  ReferenceReadRow(src, layout, 0, width, srcStride, rowA);
  for (int i = 0; i < height; ++i) {
    std::int32_t* cur = (i % 2 == 0) ? rowA : rowB;
    std::int32_t* next = (i % 2 == 0) ? rowB : rowA;
    if (i != height - 1) ReferenceReadRow(src, layout, i + 1, width, srcStride, next);
    for (int j = 0; j < width; ++j) {
      std::int32_t v[3], q[3], e[3];
      int idx = 0;
      for (int c = 0; c < 3; ++c) {
        v[c] = cur[3 * j + c];
        q[c] = ReferenceQuantise(v[c]);
      }
      if (map != nullptr) {
        int c5[3];
        // q can be 0x1000000, and 0x1000000 >> 19 = 32 would overflow the 5-bit field; clamping to
        // 0xFFFFFF gives 31.
        for (int c = 0; c < 3; ++c)
          c5[c] = (q[c] < 0xFFFFFF ? q[c] : 0xFFFFFF) >> 19;
        idx = map->inverse555[(c5[0] << 10) | (c5[1] << 5) | c5[2]];
        std::int32_t p[3];
        for (int c = 0; c < 3; ++c)
          p[c] = map->colors[idx][c] << 16;
        // Only an exact match takes the palette colour, which leaves zero error; otherwise q stays
        // the 5-bit rounding.
        if (v[0] == p[0] && v[1] == p[1] && v[2] == p[2]) {
          for (int c = 0; c < 3; ++c)
            q[c] = p[c];
        }
      }
      for (int c = 0; c < 3; ++c) {
        // The error uses the unclamped q, while the stored value is clamped so that the packing
        // below stays within 8 bits per channel.
        e[c] = v[c] - q[c];
        cur[3 * j + c] = q[c] < 0xFFFFFF ? q[c] : 0xFFFFFF;
      }
      const std::int32_t red = cur[3 * j], green = cur[3 * j + 1], blue = cur[3 * j + 2];
      const long at = static_cast<long>(i) * dstStride + j;
      if (d888 != nullptr) {
        d888[at * 3] = static_cast<std::uint8_t>(red >> 16);
        d888[at * 3 + 1] = static_cast<std::uint8_t>(green >> 16);
        d888[at * 3 + 2] = static_cast<std::uint8_t>(blue >> 16);
      }
      if (d565 != nullptr) {
        const int w = ((green >> 18) << 5) | ((red >> 19) << 11) | (blue >> 19);
        d565[at * 2] = static_cast<std::uint8_t>(w);
        d565[at * 2 + 1] = static_cast<std::uint8_t>(w >> 8);
      }
      if (d555 != nullptr) {
        const int w = ((green >> 19) << 5) | ((red >> 19) << 10) | (blue >> 19);
        d555[at * 2] = static_cast<std::uint8_t>(w);
        d555[at * 2 + 1] = static_cast<std::uint8_t>(w >> 8);
      }
      if (dPal != nullptr) dPal[at] = static_cast<std::uint8_t>(idx);
      for (int c = 0; c < 3; ++c) {
        // At the last column the right and below-right shares have nowhere to go and are dropped.
        if (j < width - 1) {
          cur[3 * (j + 1) + c] += 7 * e[c] / 16;
          // The below-right share is what remains after the other three, each truncated toward
          // zero, so the four shares sum to e exactly.
          next[3 * (j + 1) + c] += e[c] - (5 * e[c] / 16 + 3 * e[c] / 16 + 7 * e[c] / 16);
        }
        next[3 * j + c] += 5 * e[c] / 16;
        if (j > 0) next[3 * (j - 1) + c] += 3 * e[c] / 16;
      }
    }
  }
}

}  // namespace panomix::test
