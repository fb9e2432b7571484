#include "pixel/Dither.h"

#include <cstdlib>

#include "colormap/ColorMap.h"
#include "pixel/PixelRows.h"

namespace panomix {
namespace {

using pixel_rows::Row;

// Working values are 8-bit levels in 16.16 fixed point; one 5-bit step is 8 levels.
constexpr std::int32_t kStep = 0x80000;
constexpr std::int32_t kHalfStep = 0x40000;
constexpr std::int32_t kTop = 0xFFFFFF;  // the largest value stored or written

DitherRows gRows;
DitherRowAllocator gAllocator = nullptr;

void* AllocateBlock(std::size_t bytes) {
  return gAllocator != nullptr ? gAllocator(bytes) : std::malloc(bytes);
}

// Keeps the block when the width fits, else replaces it; false when no block could be had.
bool ReserveRows(std::int32_t width) {
  if (width <= gRows.capacity) return true;
  ReleaseDitherRows();
  const std::size_t cells = 2 * static_cast<std::size_t>(width);
  auto* block = static_cast<DitherCell*>(AllocateBlock(cells * sizeof(DitherCell)));
  if (block == nullptr) return false;
  gRows.rowA = block;
  gRows.rowB = block + width;
  gRows.capacity = width;
  return true;
}

// Source pixels as cells, by layout. Bit 15 of a 555 word is not read.
struct Read888 {
  static constexpr std::int32_t kBytes = 3;
  static DitherCell At(const std::uint8_t* row, std::int32_t j) {
    const std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(j);
    return {p[0] << 16, p[1] << 16, p[2] << 16};
  }
};

struct Read565 {
  static constexpr std::int32_t kBytes = 2;
  static DitherCell At(const std::uint8_t* row, std::int32_t j) {
    const std::int32_t w = static_cast<std::int32_t>(pixel_rows::Word(row, j));
    return {((w & 0xF800) >> 11) << 19, ((w & 0x07E0) >> 5) << 18, (w & 0x001F) << 19};
  }
};

struct Read555 {
  static constexpr std::int32_t kBytes = 2;
  static DitherCell At(const std::uint8_t* row, std::int32_t j) {
    const std::int32_t w = static_cast<std::int32_t>(pixel_rows::Word(row, j));
    return {((w & 0x7C00) >> 10) << 19, ((w & 0x03E0) >> 5) << 19, (w & 0x001F) << 19};
  }
};

template <typename Reader>
void ReadRow(DitherCell* cells, const std::uint8_t* row, std::int32_t width) {
  for (std::int32_t j = 0; j < width; ++j)
    cells[j] = Reader::At(row, j);
}

// Nearest 5-bit step, an exact half rounding down; may reach 0x1000000, which is
// stored as 0xFFFFFF but counts in full for the error.
inline std::int32_t Quantise(std::int32_t v) {
  if (v < 0) return 0;
  if (v >= 0x1000000) return kTop;
  std::int32_t q = (v / kStep) * kStep;
  if (v - q > kHalfStep) q += kStep;
  return q;
}

inline std::int32_t Stored(std::int32_t q) {
  return q < kTop ? q : kTop;
}

struct RowOutputs {
  std::uint8_t* rgb888;
  std::uint8_t* rgb565;
  std::uint8_t* rgb555;
  std::uint8_t* pal8;
};

template <typename Reader>
void DitherRow(DitherCell* cur, DitherCell* next, const std::uint8_t* nextSource,
               std::int32_t width, const ColorMap* map, const RowOutputs& out) {
  if (nextSource != nullptr) ReadRow<Reader>(next, nextSource, width);
  for (std::int32_t j = 0; j < width; ++j) {
    const DitherCell v = cur[j];
    DitherCell q{Quantise(v.red), Quantise(v.green), Quantise(v.blue)};
    std::uint8_t index = 0;
    if (map != nullptr) {
      const std::int32_t r5 = Stored(q.red) >> 19;
      const std::int32_t g5 = Stored(q.green) >> 19;
      const std::int32_t b5 = Stored(q.blue) >> 19;
      index = map->inverse555[(r5 << 10) | (g5 << 5) | b5];
      const std::uint8_t* entry = map->colors[index];
      if (v.red == entry[0] << 16 && v.green == entry[1] << 16 && v.blue == entry[2] << 16) {
        q = v;
      }
    }
    const DitherCell e{v.red - q.red, v.green - q.green, v.blue - q.blue};
    const DitherCell s{Stored(q.red), Stored(q.green), Stored(q.blue)};
    cur[j] = s;
    if (out.rgb888 != nullptr) {
      std::uint8_t* p = out.rgb888 + 3 * static_cast<std::ptrdiff_t>(j);
      p[0] = static_cast<std::uint8_t>(s.red >> 16);
      p[1] = static_cast<std::uint8_t>(s.green >> 16);
      p[2] = static_cast<std::uint8_t>(s.blue >> 16);
    }
    if (out.rgb565 != nullptr) {
      pixel_rows::PutWord(out.rgb565, j,
                          static_cast<std::uint32_t>(((s.green >> 18) << 5) |
                                                     ((s.red >> 19) << 11) | (s.blue >> 19)));
    }
    if (out.rgb555 != nullptr) {
      pixel_rows::PutWord(out.rgb555, j,
                          static_cast<std::uint32_t>(((s.green >> 19) << 5) |
                                                     ((s.red >> 19) << 10) | (s.blue >> 19)));
    }
    if (out.pal8 != nullptr) out.pal8[j] = index;
    // Each share is its own product divided by 16, truncated toward zero; the share
    // below-right takes what the others leave, so the four add up to the error.
    const std::int32_t e3[3] = {e.red, e.green, e.blue};
    std::int32_t* right = j + 1 < width ? &cur[j + 1].red : nullptr;
    std::int32_t* down = &next[j].red;
    std::int32_t* downRight = j + 1 < width ? &next[j + 1].red : nullptr;
    std::int32_t* downLeft = j > 0 ? &next[j - 1].red : nullptr;
    for (int c = 0; c < 3; ++c) {
      const std::int32_t seven = 7 * e3[c] / 16;
      const std::int32_t five = 5 * e3[c] / 16;
      const std::int32_t three = 3 * e3[c] / 16;
      if (right) {
        right[c] += seven;
        downRight[c] += e3[c] - (five + three + seven);
      }
      down[c] += five;
      if (downLeft) downLeft[c] += three;
    }
  }
}

template <typename Reader>
void DitherImage(const std::uint8_t* src, std::int32_t width, std::int32_t height,
                 std::int32_t srcStride, std::int32_t dstStride, std::uint8_t* dst888,
                 std::uint8_t* dst565, std::uint8_t* dst555, std::uint8_t* dstPal8,
                 const ColorMap* map) {
  ReadRow<Reader>(gRows.rowA, src, width);
  for (std::int32_t i = 0; i < height; ++i) {
    DitherCell* cur = (i & 1) == 0 ? gRows.rowA : gRows.rowB;
    DitherCell* next = (i & 1) == 0 ? gRows.rowB : gRows.rowA;
    const std::uint8_t* nextSource =
        i + 1 < height ? Row(src, i + 1, srcStride, Reader::kBytes) : nullptr;
    const RowOutputs out{dst888 ? Row(dst888, i, dstStride, 3) : nullptr,
                         dst565 ? Row(dst565, i, dstStride, 2) : nullptr,
                         dst555 ? Row(dst555, i, dstStride, 2) : nullptr,
                         dstPal8 ? Row(dstPal8, i, dstStride, 1) : nullptr};
    DitherRow<Reader>(cur, next, nextSource, width, map, out);
  }
}

}  // namespace

std::int32_t DitherPixels(const void* src, PixelLayout sourceLayout, std::int32_t width,
                          std::int32_t height, std::int32_t srcStride, std::int32_t dstStride,
                          std::uint8_t* dst888, void* dst565, void* dst555, std::uint8_t* dstPal8,
                          const ColorMap* colorMap, PixelRefusal* why) {
  if (sourceLayout != kLayout888 && sourceLayout != kLayout565 && sourceLayout != kLayout555) {
    return Refuse(why, PixelRefusal::kUnsupportedLayout);
  }
  if (dstPal8 != nullptr && colorMap == nullptr) return Refuse(why, PixelRefusal::kNoColorMap);
  if (pixel_rows::NegativeSize(width, height)) return Refuse(why, PixelRefusal::kBadSize);
  if (pixel_rows::EmptySize(width, height)) return Refuse(why, PixelRefusal::kNone);
  if (!ReserveRows(width)) return Refuse(why, PixelRefusal::kNoMemory);

  const auto* source = static_cast<const std::uint8_t*>(src);
  auto* out565 = static_cast<std::uint8_t*>(dst565);
  auto* out555 = static_cast<std::uint8_t*>(dst555);
  switch (sourceLayout) {
    case kLayout888:
      DitherImage<Read888>(source, width, height, srcStride, dstStride, dst888, out565, out555,
                           dstPal8, colorMap);
      break;
    case kLayout565:
      DitherImage<Read565>(source, width, height, srcStride, dstStride, dst888, out565, out555,
                           dstPal8, colorMap);
      break;
    default:
      DitherImage<Read555>(source, width, height, srcStride, dstStride, dst888, out565, out555,
                           dstPal8, colorMap);
      break;
  }
  return Refuse(why, PixelRefusal::kNone);
}

void ReleaseDitherRows() {
  std::free(gRows.rowA);
  gRows = DitherRows{};
}

const DitherRows& CurrentDitherRows() {
  return gRows;
}

DitherRowAllocator SetDitherRowAllocator(DitherRowAllocator allocator) {
  const DitherRowAllocator previous = gAllocator;
  gAllocator = allocator;
  return previous;
}

}  // namespace panomix
