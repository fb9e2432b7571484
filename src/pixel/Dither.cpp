#include "pixel/Dither.h"

#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixel/DitherWavefront.h"
#include "pixel/PaletteTables.h"
#include "pixel/PixelRows.h"
#include "pixel/SimdPath.h"

namespace panomix {
namespace {

using pixel_rows::Row;

// Working values are 8-bit levels in 16.16 fixed point; one 5-bit step is 8 levels.
constexpr std::int32_t kStep = 0x80000;
constexpr std::int32_t kHalfStep = 0x40000;
constexpr std::int32_t kTop = 0xFFFFFF;  // the largest value stored or written

// Keeps the block when the width fits, else replaces it; false when no block could be had.
bool ReserveRows(DitherRows& rows, std::int32_t width) {
  if (width <= rows.capacity) return true;
  rows.Release();
  const std::size_t bytes = 2 * static_cast<std::size_t>(width) * sizeof(DitherCell);
  auto* block = static_cast<DitherCell*>(rows.allocate != nullptr ? rows.allocate(bytes)
                                                                  : std::malloc(bytes));
  if (block == nullptr) return false;
  rows.rowA = block;
  rows.rowB = block + width;
  rows.capacity = width;
  return true;
}

// Source pixels as cells, by layout. Bit 15 of a 555 word is not read.
struct Read888 {
  static constexpr std::int32_t kBytes = 3;
  static DitherCell At(const std::uint8_t* row, std::int32_t j) {
    const std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(j);
    return {p[0] << 16, p[1] << 16, p[2] << 16};
  }
#if defined(__SSE2__)
  // The three bytes land in the top halves of the low three 32-bit lanes.
  static __m128i Vector(const std::uint8_t* row, std::int32_t j) {
    const std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(j);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(p[0] | (p[1] << 8) | (p[2] << 16));
    return _mm_unpacklo_epi16(zero, _mm_unpacklo_epi8(bytes, zero));
  }
#endif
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

#if defined(__SSE2__)
template <typename Reader>
__m128i ReadVector(const std::uint8_t* row, std::int32_t j) {
  if constexpr (requires { Reader::Vector(row, j); }) {
    return Reader::Vector(row, j);
  } else {
    const DitherCell c = Reader::At(row, j);
    return _mm_setr_epi32(c.red, c.green, c.blue, 0);
  }
}
#endif

template <typename Reader>
void ReadRow(DitherCell* cells, const std::uint8_t* row, std::int32_t width) {
  for (std::int32_t j = 0; j < width; ++j)
    cells[j] = Reader::At(row, j);
}

// Nearest 5-bit step, an exact half rounding down: adding just under half a step and
// dropping the fraction rounds up exactly when the fraction exceeds half a step. The
// result may reach 0x1000000, which is stored as 0xFFFFFF but counts in full for the
// error; values past the ends give 0 and 0xFFFFFF.
inline std::int32_t Quantise(std::int32_t v) {
  std::int32_t q = (v + (kHalfStep - 1)) & ~(kStep - 1);
  q = v < 0 ? 0 : q;
  return v >= 0x1000000 ? kTop : q;
}

inline std::int32_t Stored(std::int32_t q) {
  return q < kTop ? q : kTop;
}

// A value that is a whole 8-bit level from 0 to 255 (no fraction, no excess), the only
// kind that can equal an entry colour exactly.
inline bool WholeLevels(std::int32_t r, std::int32_t g, std::int32_t b) {
  return ((r | g | b) & ~0xFF0000) == 0;
}

struct RowOutputs {
  std::uint8_t* rgb888;
  std::uint8_t* rgb565;
  std::uint8_t* rgb555;
  std::uint8_t* pal8;
};

// Pixel j of every given destination from the stored channel values.
inline void WriteOutputs(const RowOutputs& out, std::int32_t j, std::int32_t sr, std::int32_t sg,
                         std::int32_t sb, std::uint8_t index) {
  if (out.rgb888 != nullptr) {
    std::uint8_t* p = out.rgb888 + 3 * static_cast<std::ptrdiff_t>(j);
    p[0] = static_cast<std::uint8_t>(sr >> 16);
    p[1] = static_cast<std::uint8_t>(sg >> 16);
    p[2] = static_cast<std::uint8_t>(sb >> 16);
  }
  if (out.rgb565 != nullptr) {
    pixel_rows::PutWord(
        out.rgb565, j,
        static_cast<std::uint32_t>(((sg >> 18) << 5) | ((sr >> 19) << 11) | (sb >> 19)));
  }
  if (out.rgb555 != nullptr) {
    pixel_rows::PutWord(
        out.rgb555, j,
        static_cast<std::uint32_t>(((sg >> 19) << 5) | ((sr >> 19) << 10) | (sb >> 19)));
  }
  if (out.pal8 != nullptr) out.pal8[j] = index;
}

inline bool EqualsEntry(const PaletteTables* map, std::uint8_t index, std::int32_t r,
                        std::int32_t g, std::int32_t b) {
  const std::uint8_t* entry = map->colors[index];
  return r == entry[0] << 16 && g == entry[1] << 16 && b == entry[2] << 16;
}

// One row of the dither, channel by channel. The error shares travel in registers: the
// 7/16 share to the right is the carry into the next pixel, and each cell of the next
// row is finished (its source value, the remainder share from the left, 5/16 from above
// and 3/16 from the right) and stored once, one pixel behind. The next source row is read
// as it is needed; an in-place destination row i covers source row i only, which is
// already in the cells, so the order of reads and writes is safe. `HasNext` is false on
// the last row, whose shares downward would go to a row that is not used again.
template <typename Reader, bool WithMap, bool HasNext>
void PortableRow(const DitherCell* cur, DitherCell* next, const std::uint8_t* nextSource,
                 std::int32_t width, const PaletteTables* map, const RowOutputs& out) {
  std::int32_t carryR = 0, carryG = 0, carryB = 0;  // 7/16 of the left neighbour's error
  std::int32_t leftR = 0, leftG = 0, leftB = 0;     // next[j - 1] without its 3/16 share
  std::int32_t belowR = 0, belowG = 0, belowB = 0;  // next[j]: source plus remainder share
  if constexpr (HasNext) {
    const DitherCell first = Reader::At(nextSource, 0);
    belowR = first.red;
    belowG = first.green;
    belowB = first.blue;
  }
  for (std::int32_t j = 0; j < width; ++j) {
    const std::int32_t vr = cur[j].red + carryR;
    const std::int32_t vg = cur[j].green + carryG;
    const std::int32_t vb = cur[j].blue + carryB;
    std::int32_t qr = Quantise(vr), qg = Quantise(vg), qb = Quantise(vb);
    std::int32_t sr = Stored(qr), sg = Stored(qg), sb = Stored(qb);
    std::uint8_t index = 0;
    if constexpr (WithMap) {
      index = map->inverse555[((sr >> 9) & 0x7C00) | ((sg >> 14) & 0x03E0) | (sb >> 19)];
      // A value that is exactly the entry's colour keeps it and leaves no error.
      if (WholeLevels(vr, vg, vb) && EqualsEntry(map, index, vr, vg, vb)) [[unlikely]] {
        qr = sr = vr;
        qg = sg = vg;
        qb = sb = vb;
      }
    }
    WriteOutputs(out, j, sr, sg, sb, index);

    // Each share is its own product divided by 16, truncated toward zero; the share
    // below-right takes what the others leave, so the four add up to the error.
    const std::int32_t er = vr - qr, eg = vg - qg, eb = vb - qb;
    carryR = 7 * er / 16;
    carryG = 7 * eg / 16;
    carryB = 7 * eb / 16;
    if constexpr (HasNext) {
      const std::int32_t fiveR = 5 * er / 16, fiveG = 5 * eg / 16, fiveB = 5 * eb / 16;
      const std::int32_t threeR = 3 * er / 16, threeG = 3 * eg / 16, threeB = 3 * eb / 16;
      if (j > 0) next[j - 1] = {leftR + threeR, leftG + threeG, leftB + threeB};
      leftR = belowR + fiveR;
      leftG = belowG + fiveG;
      leftB = belowB + fiveB;
      if (j + 1 < width) {
        const DitherCell source = Reader::At(nextSource, j + 1);
        belowR = source.red + er - (fiveR + threeR + carryR);
        belowG = source.green + eg - (fiveG + threeG + carryG);
        belowB = source.blue + eb - (fiveB + threeB + carryB);
      }
    }
  }
  if constexpr (HasNext) next[width - 1] = {leftR, leftG, leftB};
}

#if defined(__SSE2__)
// The same row with red, green and blue in the low three lanes of one vector (the fourth
// lane stays 0 throughout), so that every step works on the three channels at once.
inline __m128i LoadCell(const DitherCell* cell) {
  const __m128i redGreen = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cell));
  return _mm_unpacklo_epi64(redGreen, _mm_cvtsi32_si128(cell->blue));
}

inline void StoreCell(DitherCell* cell, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cell), v);
  cell->blue = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
}

inline std::int32_t Lane(__m128i v, int lane) {
  switch (lane) {
    case 0:
      return _mm_cvtsi128_si32(v);
    case 1:
      return _mm_cvtsi128_si32(_mm_srli_si128(v, 4));
    default:
      return _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
  }
}

// Product by a small constant, divided by 16 with truncation toward zero; `bias` is 15
// in the lanes whose error is negative (the sign of e is the sign of every multiple).
inline __m128i Sixteenths(__m128i product, __m128i bias) {
  return _mm_srai_epi32(_mm_add_epi32(product, bias), 4);
}

template <typename Reader, bool WithMap, bool HasNext>
void VectorRow(const DitherCell* cur, DitherCell* next, const std::uint8_t* nextSource,
               std::int32_t width, const PaletteTables* map, const RowOutputs& out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i halfStepLess = _mm_set1_epi32(kHalfStep - 1);
  const __m128i stepMask = _mm_set1_epi32(~(kStep - 1));
  const __m128i top = _mm_set1_epi32(kTop);
  const __m128i full = _mm_set1_epi32(0x1000000);
  const __m128i fraction = _mm_set1_epi32(~0xFF0000);
  // (r5, g5, b5) as 16-bit pairs times (1024, 32, 1): the 15-bit cell index, in parts.
  const __m128i indexWeights = _mm_setr_epi16(1024, 0, 32, 0, 1, 0, 0, 0);
  const bool anyColourOutput =
      out.rgb888 != nullptr || out.rgb565 != nullptr || out.rgb555 != nullptr;

  __m128i carry = zero;
  __m128i left = zero;
  __m128i below = zero;
  if constexpr (HasNext) below = ReadVector<Reader>(nextSource, 0);
  for (std::int32_t j = 0; j < width; ++j) {
    const __m128i v = _mm_add_epi32(LoadCell(cur + j), carry);
    const __m128i rounded = _mm_and_si128(_mm_add_epi32(v, halfStepLess), stepMask);
    const __m128i inRange = _mm_andnot_si128(_mm_srai_epi32(v, 31), rounded);
    const __m128i over = _mm_cmpgt_epi32(v, top);
    __m128i q = _mm_or_si128(_mm_andnot_si128(over, inRange), _mm_and_si128(over, top));
    __m128i stored = _mm_add_epi32(q, _mm_cmpeq_epi32(q, full));  // 0x1000000 -> 0xFFFFFF
    std::uint8_t index = 0;
    if constexpr (WithMap) {
      const __m128i parts = _mm_madd_epi16(_mm_srli_epi32(stored, 19), indexWeights);
      const __m128i pairs = _mm_add_epi32(parts, _mm_shuffle_epi32(parts, 0x4E));
      const __m128i sum = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xB1));
      index = map->inverse555[_mm_cvtsi128_si32(sum)];
      const __m128i whole = _mm_cmpeq_epi32(_mm_and_si128(v, fraction), zero);
      if (_mm_movemask_epi8(whole) == 0xFFFF) [[unlikely]] {
        // A value that is exactly the entry's colour keeps it and leaves no error.
        if (EqualsEntry(map, index, Lane(v, 0), Lane(v, 1), Lane(v, 2))) q = stored = v;
      }
    }
    if (anyColourOutput) {
      WriteOutputs(out, j, Lane(stored, 0), Lane(stored, 1), Lane(stored, 2), index);
    } else if (out.pal8 != nullptr) {
      out.pal8[j] = index;
    }

    // Each share is its own product divided by 16, truncated toward zero; the share
    // below-right takes what the others leave, so the four add up to the error.
    const __m128i e = _mm_sub_epi32(v, q);
    const __m128i bias = _mm_srli_epi32(_mm_srai_epi32(e, 31), 28);
    carry = Sixteenths(_mm_sub_epi32(_mm_slli_epi32(e, 3), e), bias);
    if constexpr (HasNext) {
      const __m128i five = Sixteenths(_mm_add_epi32(_mm_slli_epi32(e, 2), e), bias);
      const __m128i three = Sixteenths(_mm_add_epi32(_mm_slli_epi32(e, 1), e), bias);
      if (j > 0) StoreCell(next + j - 1, _mm_add_epi32(left, three));
      left = _mm_add_epi32(below, five);
      if (j + 1 < width) {
        const __m128i shares = _mm_add_epi32(_mm_add_epi32(five, three), carry);
        below = _mm_add_epi32(ReadVector<Reader>(nextSource, j + 1), _mm_sub_epi32(e, shares));
      }
    }
  }
  if constexpr (HasNext) StoreCell(next + width - 1, left);
}
#endif

enum class Kernel { kPortable, kVector };

template <Kernel K, typename Reader, bool WithMap, bool HasNext>
void RunRow(const DitherCell* cur, DitherCell* next, const std::uint8_t* nextSource,
            std::int32_t width, const PaletteTables* map, const RowOutputs& out) {
#if defined(__SSE2__)
  if constexpr (K == Kernel::kVector) {
    VectorRow<Reader, WithMap, HasNext>(cur, next, nextSource, width, map, out);
    return;
  }
#endif
  PortableRow<Reader, WithMap, HasNext>(cur, next, nextSource, width, map, out);
}

// The rows from the top that a wavefront kernel dithers, whole blocks of them, for the
// one kind of dither it has: 888 pixels to 888 bytes at 5-bit levels, with no palette
// (the samples of a colour map). The scalar rows do the rest, from the cells it leaves.
std::int32_t WavefrontRows(SimdPath path, DitherRows& rows, const std::uint8_t* src,
                           std::int32_t width, std::int32_t height, std::int32_t srcStride,
                           std::int32_t dstStride, std::uint8_t* dst888) {
#if defined(PANOMIX_X86_KERNELS)
  const dither_wavefront::WavefrontImage image{src, dst888, width, height, srcStride, dstStride};
  if (path == SimdPath::kAvx2) return dither_wavefront::DitherBlocksAvx2(rows, image);
  if (path == SimdPath::kSse41) return dither_wavefront::DitherBlocksSse41(rows, image);
#else
  (void)path, (void)rows, (void)src, (void)width, (void)height, (void)srcStride, (void)dstStride,
      (void)dst888;
#endif
  return 0;
}

template <Kernel K, typename Reader, bool WithMap>
void DitherImage(DitherRows& rows, const std::uint8_t* src, std::int32_t width, std::int32_t height,
                 std::int32_t srcStride, std::int32_t dstStride, std::uint8_t* dst888,
                 std::uint8_t* dst565, std::uint8_t* dst555, std::uint8_t* dstPal8,
                 const PaletteTables* map, SimdPath path) {
  ReadRow<Reader>(rows.rowA, src, width);
  std::int32_t first = 0;  // an even number of rows: the next row's cells are in rowA
  if constexpr (Reader::kBytes == 3 && !WithMap) {
    if (dst565 == nullptr && dst555 == nullptr && dstPal8 == nullptr && dst888 != nullptr) {
      first = WavefrontRows(path, rows, src, width, height, srcStride, dstStride, dst888);
    }
  }
  for (std::int32_t i = first; i < height; ++i) {
    DitherCell* cur = (i & 1) == 0 ? rows.rowA : rows.rowB;
    DitherCell* next = (i & 1) == 0 ? rows.rowB : rows.rowA;
    const RowOutputs out{dst888 ? Row(dst888, i, dstStride, 3) : nullptr,
                         dst565 ? Row(dst565, i, dstStride, 2) : nullptr,
                         dst555 ? Row(dst555, i, dstStride, 2) : nullptr,
                         dstPal8 ? Row(dstPal8, i, dstStride, 1) : nullptr};
    if (i + 1 < height) {
      RunRow<K, Reader, WithMap, true>(cur, next, Row(src, i + 1, srcStride, Reader::kBytes), width,
                                       map, out);
    } else {
      RunRow<K, Reader, WithMap, false>(cur, next, nullptr, width, map, out);
    }
  }
}

template <Kernel K>
bool Dither(DitherRows& rows, const DitherTargets& dst, const ConstPixelView& src,
            const PaletteTables* colorMap, PixelRefusal* why, SimdPath path) {
  const PixelLayout sourceLayout = src.layout;
  const std::int32_t width = src.width;
  const std::int32_t height = src.height;
  std::uint8_t* dst888 = dst.rgb888;
  std::uint8_t* dstPal8 = dst.pal8;
  if (sourceLayout != kLayout888 && sourceLayout != kLayout565 && sourceLayout != kLayout555) {
    return Refuse(why, PixelRefusal::kUnsupportedLayout) != 0;
  }
  if (dstPal8 != nullptr && colorMap == nullptr) return Refuse(why, PixelRefusal::kNoColorMap) != 0;
  if (pixel_rows::NegativeSize(width, height)) return Refuse(why, PixelRefusal::kBadSize) != 0;
  if (pixel_rows::EmptySize(width, height)) return Refuse(why, PixelRefusal::kNone) != 0;
  if (!ReserveRows(rows, width)) return Refuse(why, PixelRefusal::kNoMemory) != 0;

  const auto* source = static_cast<const std::uint8_t*>(src.data);
  const std::int32_t srcStride = src.stride;
  const std::int32_t dstStride = dst.stride;
  auto* out565 = static_cast<std::uint8_t*>(dst.words565);
  auto* out555 = static_cast<std::uint8_t*>(dst.words555);
  auto run = [&]<typename Reader>() {
    if (colorMap != nullptr) {
      DitherImage<K, Reader, true>(rows, source, width, height, srcStride, dstStride, dst888,
                                   out565, out555, dstPal8, colorMap, path);
    } else {
      DitherImage<K, Reader, false>(rows, source, width, height, srcStride, dstStride, dst888,
                                    out565, out555, dstPal8, nullptr, path);
    }
  };
  switch (sourceLayout) {
    case kLayout888:
      run.template operator()<Read888>();
      break;
    case kLayout565:
      run.template operator()<Read565>();
      break;
    default:
      run.template operator()<Read555>();
      break;
  }
  return Refuse(why, PixelRefusal::kNone) != 0;
}

}  // namespace

bool DitherPixels(DitherRows& rows, const DitherTargets& dst, const ConstPixelView& src,
                  const PaletteTables* colorMap, PixelRefusal* why) {
  return dither_detail::DitherPixelsOn(ProcessSimdPath(), rows, dst, src, colorMap, why);
}

namespace dither_detail {

bool DitherPixelsOn(SimdPath path, DitherRows& rows, const DitherTargets& dst,
                    const ConstPixelView& src, const PaletteTables* colorMap, PixelRefusal* why) {
  if (!SimdPathAvailable(path)) path = SimdPath::kScalar;
#if defined(__SSE2__)
  if (path != SimdPath::kScalar) {
    return Dither<Kernel::kVector>(rows, dst, src, colorMap, why, path);
  }
#endif
  return Dither<Kernel::kPortable>(rows, dst, src, colorMap, why, SimdPath::kScalar);
}

}  // namespace dither_detail

void DitherRows::Release() {
  std::free(rowA);
  rowA = nullptr;
  rowB = nullptr;
  capacity = 0;
}

}  // namespace panomix
