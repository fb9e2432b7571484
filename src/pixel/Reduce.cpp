/*
 * Shrinks a tile by a factor of 2^level on each side by repeatedly averaging 2 x 2 blocks, for
 * 888, 555, 565 and 8-bit palette layouts. ReduceTile picks the per-layout averaging step and
 * hands it to ReduceLevels, which copies at level 0, halves once at level 1, and otherwise halves
 * into a temporary buffer, halves that buffer in place, and halves once more into the destination;
 * the source must therefore be width << level by height << level pixels. 16-bit tiles are averaged
 * around a colour key, and palette tiles average entry colours and map the result back through the
 * 555 inverse table. Results reach callers as 0 or 1 through Refuse.
 */
#include "pixel/Reduce.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/CheckedMath.h"
#include "pixel/PaletteTables.h"
#include "pixel/PixelRows.h"

namespace panomix {
namespace {

using pixel_rows::PutWord;
using pixel_rows::Row;
using pixel_rows::Word;

// Deepest level whose factor 2^(level - 1) still fits an int32 dimension.
constexpr std::int32_t kMaxLevel = 31;

// Channel placement of a 16-bit layout.
struct Layout16 {
  // Shift that brings red down to bits 0-4; red and blue are 5 bits wide in both layouts.
  std::uint32_t redShift;
  std::uint32_t greenShift;
  std::uint32_t greenMask;  // after shifting down
  std::uint32_t greenBits;
};
// 555: red at bit 10, green five bits at bit 5, blue in the low five bits.
constexpr Layout16 k555{10, 5, 0x1F, 5};
constexpr Layout16 k565{11, 5, 0x3F, 6};

std::uint32_t Red(const Layout16& l, std::uint32_t w) {
  return (w >> l.redShift) & 0x1F;
}
std::uint32_t Green(const Layout16& l, std::uint32_t w) {
  return (w >> l.greenShift) & l.greenMask;
}
std::uint32_t Blue(std::uint32_t w) {
  return w & 0x1F;
}

std::uint32_t Pack(const Layout16& l, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (r << l.redShift) | (g << l.greenShift) | b;
}

// Floor of the mean of each channel at its own width.
std::uint32_t FastAverage(const Layout16& l, const std::uint32_t w[4]) {
  // Sums reach at most 4 x 63, so the 32-bit sums are far from overflow and each quotient fits its
  // field in Pack.
  std::uint32_t r = 0, g = 0, b = 0;
  for (int k = 0; k < 4; ++k) {
    r += Red(l, w[k]);
    g += Green(l, w[k]);
    b += Blue(w[k]);
  }
  return Pack(l, r >> 2, g >> 2, b >> 2);
}

// Floor of the mean, except that a 6-bit green adds 1 before dividing.
std::uint32_t PlainAverage(const Layout16& l, const std::uint32_t w[4]) {
  std::uint32_t r = 0, g = 0, b = 0;
  for (int k = 0; k < 4; ++k) {
    r += Red(l, w[k]);
    g += Green(l, w[k]);
    b += Blue(w[k]);
  }
  // Greens 63, 63, 63, 62 sum to 251: FastAverage gives 62, this gives (251 + 1) >> 2 = 63.
  const std::uint32_t greenRound = l.greenBits == 6 ? 1 : 0;
  return Pack(l, r >> 2, (g + greenRound) >> 2, b >> 2);
}

// Mean of the samples that are not the key, rounded to the nearest step with halves
// upward: in 8-bit units a 5-bit channel is ((S + 4n) / n) >> 3 and a 6-bit one
// ((S + 2n) / n) >> 2. Fewer than two such samples give the key.
std::uint32_t KeyedAverage(const Layout16& l, const std::uint32_t w[4], std::uint32_t key) {
  std::uint32_t n = 0, r8 = 0, g8 = 0, b8 = 0;
  const std::uint32_t greenScale = 8 - l.greenBits;  // 3 for 5 bits, 2 for 6 bits
  for (int k = 0; k < 4; ++k) {
    if (w[k] == key) continue;
    ++n;
    r8 += Red(l, w[k]) << 3;
    g8 += Green(l, w[k]) << greenScale;
    b8 += Blue(w[k]) << 3;
  }
  // With at most one non-key sample the block stays the key colour.
  if (n < 2) return key;
  // Half of one step times n: 4n in 8-bit units for a 5-bit channel, whose step is 8, and 2n for a
  // 6-bit one, whose step is 4.
  const std::uint32_t greenHalf = n << (greenScale - 1);
  if (n == 4) {  // the common case: divisions become shifts
    return Pack(l, (r8 + 16) >> 5, (g8 + greenHalf) >> (greenScale + 2), (b8 + 16) >> 5);
  }
  // Example for 555 red with samples 31, 31, 30 and the key: r8 = 92 << 3 = 736, (736 + 12) / 3 =
  // 249, 249 >> 3 = 31.
  return Pack(l, ((r8 + 4 * n) / n) >> 3, ((g8 + greenHalf) / n) >> greenScale,
              ((b8 + 4 * n) / n) >> 3);
}

// Output pixel (x, y) averages source words 2x and 2x + 1 of rows 2y and 2y + 1; all four are read
// before the output word is written, which lets ReduceLevels halve a buffer into itself.
template <typename Average>
void Halve16(void* dst, const void* src, std::int32_t width, std::int32_t height,
             std::int32_t dstStride, std::int32_t srcStride, Average average) {
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* out = Row(dst, y, dstStride, 2);
    const std::uint8_t* s0 = Row(src, 2 * y, srcStride, 2);
    const std::uint8_t* s1 = Row(src, 2 * y + 1, srcStride, 2);
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint32_t w[4] = {Word(s0, 2 * x), Word(s0, 2 * x + 1), Word(s1, 2 * x),
                                  Word(s1, 2 * x + 1)};
      PutWord(out, x, average(w));
    }
  }
}

// HalveFast takes precedence when both mode bits are set; a negative size returns 0 with nothing
// written.
bool Halve16ByMode(const Layout16& l, void* dst, const void* src, std::int32_t width,
                   std::int32_t height, std::int32_t dstStride, std::int32_t srcStride,
                   std::int32_t mode, std::uint32_t key) {
  if (pixel_rows::NegativeSize(width, height)) return 0;
  // Only the low 16 bits can equal a pixel word, so higher key bits are dropped.
  key &= 0xFFFF;
  if (mode & HalveFast) {
    Halve16(dst, src, width, height, dstStride, srcStride,
            [&l](const std::uint32_t* w) { return FastAverage(l, w); });
  } else if (mode & HalveKeyed) {
    Halve16(dst, src, width, height, dstStride, srcStride,
            [&l, key](const std::uint32_t* w) { return KeyedAverage(l, w, key); });
  } else {
    Halve16(dst, src, width, height, dstStride, srcStride,
            [&l](const std::uint32_t* w) { return PlainAverage(l, w); });
  }
  return 1;
}

// The lowest entry that is exactly magenta, or -1.
int FindKeyIndex(const PaletteTables& map) {
  for (int i = 0; i < kPaletteSize; ++i) {
    const std::uint8_t* c = map.colors[i];
    if (c[0] == 255 && c[1] == 0 && c[2] == 255) return i;
  }
  return -1;
}

std::uint8_t PaletteAverage(const PaletteTables& map, const std::uint8_t s[4], int keyIndex) {
  std::uint32_t m = 0, sr = 0, sg = 0, sb = 0;
  for (int k = 0; k < 4; ++k) {
    // A keyIndex of -1 never equals a byte, so without a magenta entry all four samples count.
    if (s[k] == keyIndex) continue;
    const std::uint8_t* c = map.colors[s[k]];
    ++m;
    sr += c[0];
    sg += c[1];
    sb += c[2];
  }
  std::uint32_t r5, g5, b5;
  if (m == 4) {  // also the only case without a key
    // (S + 16) >> 5 is the mean of four 8-bit values plus half a 5-bit step, divided by 8.
    r5 = (sr + 16) >> 5;
    g5 = (sg + 16) >> 5;
    b5 = (sb + 16) >> 5;
  } else if (m < 2) {
    // Reached only when a key entry exists, since fewer than two counted samples needs at least
    // three skipped ones, so the cast keeps a real index.
    return static_cast<std::uint8_t>(keyIndex);
  } else {
    r5 = ((sr + 4 * m) / m) >> 3;
    g5 = ((sg + 4 * m) / m) >> 3;
    b5 = ((sb + 4 * m) / m) >> 3;
  }
  // Means of 252 and above would round to 32.
  r5 = std::min<std::uint32_t>(r5, 31);
  g5 = std::min<std::uint32_t>(g5, 31);
  b5 = std::min<std::uint32_t>(b5, 31);
  // The 5-bit channels form a 555 index, and inverse555 turns it into a palette entry.
  return map.inverse555[(r5 << 10) | (g5 << 5) | b5];
}

void CopyRows(void* dst, const void* src, std::int32_t width, std::int32_t height,
              std::int32_t dstStride, std::int32_t srcStride, std::int32_t bytes) {
  // width x bytes is formed in size_t so a wide row does not overflow int32; memmove allows source
  // and destination rows to overlap.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes);
  for (std::int32_t y = 0; y < height; ++y) {
    std::memmove(Row(dst, y, dstStride, bytes), Row(src, y, srcStride, bytes), rowBytes);
  }
}

// The level-by-level reduction shared by every layout; `halve` is one 2 x 2 step with the
// argument order of the Halve functions.
template <typename HalveStep>
PixelRefusal ReduceLevels(void* dst, const void* src, std::int32_t width, std::int32_t height,
                          std::int32_t dstStride, std::int32_t srcStride, std::int32_t level,
                          std::int32_t bytes, HalveStep halve) {
  // These checks come before any write: a negative size or level refuses, and an empty tile
  // succeeds with nothing touched.
  if (pixel_rows::NegativeSize(width, height) || level < 0) return PixelRefusal::kBadSize;
  if (pixel_rows::EmptySize(width, height)) return PixelRefusal::kNone;
  if (level == 0) {
    CopyRows(dst, src, width, height, dstStride, srcStride, bytes);
    return PixelRefusal::kNone;
  }
  if (level == 1) {
    halve(dst, src, width, height, dstStride, srcStride);
    return PixelRefusal::kNone;
  }
  // The first step's result, width << (level - 1) by height << (level - 1), must fit an
  // int32 stride and an allocation.
  if (level > kMaxLevel) return PixelRefusal::kBadSize;
  // Example: width 100 at level 3 gives factor 4, so the first step writes a 400-wide buffer from
  // the 800-wide source, the loop halves it once to 200, and the last step writes the 100-wide
  // destination.
  const std::int64_t factor = std::int64_t{1} << (level - 1);
  std::int64_t w = width * factor;
  std::int64_t h = height * factor;
  std::size_t size = 0;
  // width and factor are both below 2^31, so the int64 products cannot overflow; w and h must then
  // fit int32 and CheckedMul must form w x h x bytes, or the call is refused with kBadSize.
  if (w > INT32_MAX || h > INT32_MAX ||
      !CheckedMul(static_cast<std::size_t>(w), static_cast<std::size_t>(h),
                  static_cast<std::size_t>(bytes), size)) {
    return PixelRefusal::kBadSize;
  }
  // nothrow new gives null instead of throwing, which becomes kNoMemory.
  std::unique_ptr<std::uint8_t[]> temp(new (std::nothrow) std::uint8_t[size]);
  if (!temp) return PixelRefusal::kNoMemory;

  halve(temp.get(), src, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h),
        static_cast<std::int32_t>(w), srcStride);
  // Runs level - 2 times, so with the first and last steps the tile is halved level times in all.
  for (std::int32_t i = 2; i < level; ++i) {
    w /= 2;
    h /= 2;
    // In place: each output pixel lies at or before the first source pixel it reads.
    halve(temp.get(), temp.get(), static_cast<std::int32_t>(w), static_cast<std::int32_t>(h),
          static_cast<std::int32_t>(w), static_cast<std::int32_t>(2 * w));
  }
  // After the loop w is 2 x width, the stride of the buffer's final contents.
  halve(dst, temp.get(), width, height, dstStride, static_cast<std::int32_t>(w));
  return PixelRefusal::kNone;
}

PixelRefusal Reduce888Why(void* dst, const void* src, std::int32_t width, std::int32_t height,
                          std::int32_t dstStride, std::int32_t srcStride, std::int32_t level) {
  return ReduceLevels(dst, src, width, height, dstStride, srcStride, level, 3, Halve888);
}

PixelRefusal Reduce16Why(const Layout16& l, void* dst, const void* src, std::int32_t width,
                         std::int32_t height, std::int32_t dstStride, std::int32_t srcStride,
                         std::int32_t level, std::uint32_t key) {
  // 16-bit reductions always use the keyed average with the layout's fixed key, never the fast or
  // plain one.
  return ReduceLevels(
      dst, src, width, height, dstStride, srcStride, level, 2,
      [&l, key](void* d, const void* s, std::int32_t w, std::int32_t h, std::int32_t ds,
                std::int32_t ss) { Halve16ByMode(l, d, s, w, h, ds, ss, HalveKeyed, key); });
}

PixelRefusal ReducePal8Why(void* dst, const void* src, std::int32_t width, std::int32_t height,
                           std::int32_t dstStride, std::int32_t srcStride, std::int32_t level,
                           const PaletteTables* colorMap) {
  // Without a map only the copy can be done; refusing beats reporting success for a
  // destination that was never written.
  if (colorMap == nullptr && level > 0) return PixelRefusal::kNoColorMap;
  return ReduceLevels(
      dst, src, width, height, dstStride, srcStride, level, 1,
      [colorMap](void* d, const void* s, std::int32_t w, std::int32_t h, std::int32_t ds,
                 std::int32_t ss) { HalvePal8(d, s, w, h, ds, ss, colorMap); });
}

}  // namespace

// Dispatches on layout and turns the reason into 0 or 1 through Refuse, storing it in why when why
// is not null; 8888, 1555, 4444 and any other layout are refused as unsupported.
bool ReduceTile(void* dst, const void* src, std::int32_t width, std::int32_t height,
                std::int32_t dstStride, std::int32_t srcStride, std::int32_t level,
                PixelLayout layout, const PaletteTables* colorMap, PixelRefusal* why) {
  switch (layout) {
    case kLayout888:
      return Refuse(why, Reduce888Why(dst, src, width, height, dstStride, srcStride, level));
    case kLayout555:
      return Refuse(
          why, Reduce16Why(k555, dst, src, width, height, dstStride, srcStride, level, kKey555));
    case kLayout565:
      return Refuse(
          why, Reduce16Why(k565, dst, src, width, height, dstStride, srcStride, level, kKey565));
    case kLayoutPal8:
      return Refuse(why,
                    ReducePal8Why(dst, src, width, height, dstStride, srcStride, level, colorMap));
    default:
      return Refuse(why, PixelRefusal::kUnsupportedLayout);
  }
}

// These wrappers pass no why, so callers see only 0 or 1.
bool Reduce888(void* dst, const void* src, std::int32_t width, std::int32_t height,
               std::int32_t dstStride, std::int32_t srcStride, std::int32_t level) {
  return ReduceTile(dst, src, width, height, dstStride, srcStride, level, kLayout888, nullptr);
}

bool Reduce555(void* dst, const void* src, std::int32_t width, std::int32_t height,
               std::int32_t dstStride, std::int32_t srcStride, std::int32_t level) {
  return ReduceTile(dst, src, width, height, dstStride, srcStride, level, kLayout555, nullptr);
}

bool Reduce565(void* dst, const void* src, std::int32_t width, std::int32_t height,
               std::int32_t dstStride, std::int32_t srcStride, std::int32_t level) {
  return ReduceTile(dst, src, width, height, dstStride, srcStride, level, kLayout565, nullptr);
}

bool ReducePal8(void* dst, const void* src, std::int32_t width, std::int32_t height,
                std::int32_t dstStride, std::int32_t srcStride, std::int32_t level,
                const PaletteTables* colorMap) {
  return ReduceTile(dst, src, width, height, dstStride, srcStride, level, kLayoutPal8, colorMap);
}

// A plain truncating mean per byte with no key; a negative size returns 0.
bool Halve888(void* dst, const void* src, std::int32_t width, std::int32_t height,
              std::int32_t dstStride, std::int32_t srcStride) {
  if (pixel_rows::NegativeSize(width, height)) return 0;
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* out = Row(dst, y, dstStride, 3);
    const std::uint8_t* s0 = Row(src, 2 * y, srcStride, 3);
    const std::uint8_t* s1 = Row(src, 2 * y + 1, srcStride, 3);
    for (std::int32_t x = 0; x < width; ++x, out += 3, s0 += 6, s1 += 6) {
      // Each byte is read before the one at its own address is written, so the in-place
      // use holds even for the first pixel.
      for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<std::uint8_t>((s0[c] + s0[c + 3] + s1[c] + s1[c + 3]) >> 2);
      }
    }
  }
  return 1;
}

bool Halve555(void* dst, const void* src, std::int32_t width, std::int32_t height,
              std::int32_t dstStride, std::int32_t srcStride, std::int32_t mode,
              std::uint32_t key) {
  return Halve16ByMode(k555, dst, src, width, height, dstStride, srcStride, mode, key);
}

bool Halve565(void* dst, const void* src, std::int32_t width, std::int32_t height,
              std::int32_t dstStride, std::int32_t srcStride, std::int32_t mode,
              std::uint32_t key) {
  return Halve16ByMode(k565, dst, src, width, height, dstStride, srcStride, mode, key);
}

bool HalvePal8(void* dst, const void* src, std::int32_t width, std::int32_t height,
               std::int32_t dstStride, std::int32_t srcStride, const PaletteTables* colorMap) {
  if (colorMap == nullptr || pixel_rows::NegativeSize(width, height)) return 0;
  // Searched once per call rather than per block; a map without exact magenta gives -1 and plain
  // averaging of all four samples.
  const int keyIndex = FindKeyIndex(*colorMap);
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* out = Row(dst, y, dstStride, 1);
    const std::uint8_t* s0 = Row(src, 2 * y, srcStride, 1);
    const std::uint8_t* s1 = Row(src, 2 * y + 1, srcStride, 1);
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t s[4] = {s0[2 * x], s0[2 * x + 1], s1[2 * x], s1[2 * x + 1]};
      out[x] = PaletteAverage(*colorMap, s, keyIndex);
    }
  }
  return 1;
}

}  // namespace panomix
