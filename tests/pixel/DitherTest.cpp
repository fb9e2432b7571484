/*
 * Tests the error-diffusion dither that turns 888, 565 or 555 source pixels into any mix of 888,
 * 565, 555 and palette-index outputs. Every call passes a DitherTargets built by Targets, a
 * ConstPixelView of the source, an optional colour map and, in some tests, a PixelRefusal to read
 * back. DitherPixels picks a path by itself, while dither_detail::DitherPixelsOn forces one.
 * Results are checked against hand-worked grey images, test::ReferenceDither and the scalar path.
 * The fixture's DitherRows carries row storage from one call to the next, which the allocation
 * tests inspect through capacity, rowA and rowB.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "PixelTestSupport.h"
#include "ReferenceDither.h"
#include "pixel/Dither.h"

namespace panomix {
namespace {

using test::Rgb;
using test::WordAt;

// The destinations of one pass; null ones are not written.
DitherTargets Targets(std::uint8_t* rgb888, void* words565, void* words555, std::uint8_t* pal8,
                      std::int32_t stride) {
  // Fields not set below keep the defaults of DitherTargets.
  DitherTargets targets;
  targets.rgb888 = rgb888;
  targets.words565 = words565;
  targets.words555 = words555;
  targets.pal8 = pal8;
  targets.stride = stride;
  return targets;
}

// Every path this processor can run, the scalar reference first.
std::vector<SimdPath> AvailablePaths() {
  std::vector<SimdPath> paths;
  // Availability is probed at run time, so on a processor without AVX2 the list is shorter and the
  // loops over it just run fewer times.
  for (const SimdPath path : {SimdPath::kScalar, SimdPath::kSse41, SimdPath::kAvx2}) {
    if (SimdPathAvailable(path)) paths.push_back(path);
  }
  return paths;
}

// Every test dithers through row storage of its own.
class DitherTest : public ::testing::Test {
 protected:
  // Shared by every call within one test, so a later call finds the capacity and block an earlier
  // call left behind.
  DitherRows rows;
};

// Three equal bytes per pixel: Grey888(8, 100) is 24 bytes of 100.
std::vector<std::uint8_t> Grey888(int count, std::uint8_t level) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(count) * 3, level);
}

// Every output of a one-row (or one-column) 888 image, one channel level per pixel.
struct LevelCase {
  const char* name;
  int width;
  int height;
  std::vector<std::uint8_t> levels;  // grey input, row by row
  // One level per pixel, expected in all three channels.
  std::vector<std::uint8_t> expected888;
  // An empty list means this output is not checked for the case.
  std::vector<std::uint16_t> expected565;
  std::vector<std::uint16_t> expected555;
};

TEST_F(DitherTest, GreyImagesQuantiseAndSpreadAsExpected) {
  // For "exact half", 96 gives 12 in 5 bits and 24 in 6 bits, so the 565 word is
  // (12<<11)|(24<<5)|12 = 0x630C and the 555 word is (12<<10)|(12<<5)|12 = 0x318C.
  const std::vector<LevelCase> cases = {
      // 255 quantises to 0x1000000, stored and written as the top value.
      {"white", 1, 1, {255}, {255}, {0xFFFF}, {0x7FFF}},
      // 100 is exactly half a step above 96 and rounds down.
      {"exact half", 1, 1, {100}, {96}, {0x630C}, {0x318C}},
      // 7/16 of the first error (4 levels) lifts the second pixel to 101.75, and so on.
      {"row of halves",
       8,
       1,
       {100, 100, 100, 100, 100, 100, 100, 100},
       {96, 104, 96, 104, 96, 104, 96, 104},
       {},
       {}},
      // Width 1: only the 5/16 share goes down (1.25 levels), 101.25 rounds to 104.
      {"column", 1, 2, {100, 100}, {96, 104}, {}, {}},
      {"black stays black", 3, 2, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {}, {}},
  };
  // Each image is packed, with the source stride equal to the width, and the width is also the
  // destination stride, so output pixel i lines up with input level i across rows.
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> src;
    for (std::uint8_t level : c.levels)
      src.insert(src.end(), {level, level, level});
    // Pixels, not bytes: 888 needs three bytes per pixel and the 16-bit outputs need two.
    const std::size_t n = c.levels.size();
    std::vector<std::uint8_t> out888(n * 3), out565(n * 2), out555(n * 2);
    // All three outputs are asked for in one pass, with no palette and no map.
    ASSERT_TRUE(
        DitherPixels(rows, Targets(out888.data(), out565.data(), out555.data(), nullptr, c.width),
                     ConstPixelView{src.data(), c.width, c.height, c.width, kLayout888}, nullptr));
    for (std::size_t i = 0; i < n; ++i) {
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(out888[3 * i + ch], c.expected888[i]) << i;
      if (!c.expected565.empty()) {
        EXPECT_EQ(WordAt(out565, i), c.expected565[i]) << i;
      }
      if (!c.expected555.empty()) {
        EXPECT_EQ(WordAt(out555, i), c.expected555[i]) << i;
      }
    }
  }
}

// Six words make a 3x2 image. The 555 output must be each word with its top bit masked, such as
// 0xFFFF to 0x7FFF and 0xABCD to 0x2BCD, with no other change from dithering.
TEST_F(DitherTest, A555SourceComesThroughWithBit15Cleared) {
  const std::vector<std::uint16_t> words = {0x8000, 0xFFFF, 0x1234, 0x7C1F, 0x0421, 0xABCD};
  const std::vector<std::uint8_t> src = test::WordBytes(words);
  std::vector<std::uint8_t> out(src.size());
  ASSERT_TRUE(DitherPixels(rows, Targets(nullptr, nullptr, out.data(), nullptr, 3),
                           ConstPixelView{src.data(), 3, 2, 3, kLayout555}, nullptr));
  for (std::size_t i = 0; i < words.size(); ++i)
    EXPECT_EQ(WordAt(out, i), words[i] & 0x7FFF);
}

// The map holds black, grey 100, magenta and white as entries 0 to 3.
TEST_F(DitherTest, ExactEntryColoursKeepTheirEntryAndPassNoError) {
  // (100, 100, 100) is the entry nearest to the cell of level 12 that 100 quantises to.
  const test::ColorMapPtr map =
      test::MakeColorMap({{0, 0, 0}, {100, 100, 100}, {255, 0, 255}, {255, 255, 255}});
  const std::vector<std::uint8_t> src = Grey888(8, 100);
  std::vector<std::uint8_t> out888(24), pal(8);
  ASSERT_TRUE(DitherPixels(rows, Targets(out888.data(), nullptr, nullptr, pal.data(), 8),
                           ConstPixelView{src.data(), 8, 1, 8, kLayout888}, map.get()));
  // The 888 output keeps 100 rather than the 96 that the plain dither gives, because the pixel
  // takes the colour of its entry.
  EXPECT_EQ(out888, src);
  // All eight pixels get entry 1. No error is carried forward, unlike the 96/104 alternation seen
  // without a map.
  EXPECT_EQ(pal, std::vector<std::uint8_t>(8, 1));

  // A magenta pixel keeps the key entry; its neighbours dither as if it were not there.
  const std::vector<std::uint8_t> keyed = {255, 0, 255, 100, 100, 100, 100, 100, 100};
  std::vector<std::uint8_t> keyed888(9), keyedPal(3);
  ASSERT_TRUE(DitherPixels(rows, Targets(keyed888.data(), nullptr, nullptr, keyedPal.data(), 3),
                           ConstPixelView{keyed.data(), 3, 1, 3, kLayout888}, map.get()));
  EXPECT_EQ(keyed888, keyed);
  // The magenta pixel gets entry 2, and the two greys after it still get entry 1 and their exact
  // colour.
  EXPECT_EQ(keyedPal, (std::vector<std::uint8_t>{2, 1, 1}));
}

// Only 37 of the 41 pixels in each row are dithered. The separate destination starts filled with
// 0xEE, but only its dithered bytes are compared.
TEST_F(DitherTest, InPlaceGivesTheSameBytesAsASeparateDestination) {
  std::mt19937 rng(7);
  const int width = 37, height = 23, stride = 41;
  std::vector<std::uint8_t> image = test::RandomBytes(rng, stride * height * 3);
  std::vector<std::uint8_t> separate(image.size(), 0xEE);
  ASSERT_TRUE(DitherPixels(rows, Targets(separate.data(), nullptr, nullptr, nullptr, stride),
                           ConstPixelView{image.data(), width, height, stride, kLayout888},
                           nullptr));
  // Taken after the first pass, which only read image, and before the in-place pass overwrites it.
  const std::vector<std::uint8_t> original = image;
  ASSERT_TRUE(DitherPixels(rows, Targets(image.data(), nullptr, nullptr, nullptr, stride),
                           ConstPixelView{image.data(), width, height, stride, kLayout888},
                           nullptr));
  // Runs over the whole stride, so the gap after each row is checked as well.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < stride * 3; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * stride * 3 + x);
      // Inside the rectangle both results agree; the stride gap keeps the source bytes.
      EXPECT_EQ(image[at], x < width * 3 ? separate[at] : original[at]) << y << "," << x;
    }
  }
}

// Both forms of the dither against the literal one on random images: every source layout,
// combinations of destinations, odd sizes and strides, with and without a map.
TEST_F(DitherTest, MatchesTheLiteralAlgorithmByteForByte) {
  std::mt19937 rng(2024);
  std::vector<Rgb> colours = test::RandomColours(rng, 255);
  // Magenta follows the 255 random colours, so the map has a key-colour entry.
  colours.push_back({255, 0, 255});
  const test::ColorMapPtr map = test::MakeColorMap(colours);
  // Entries that their own quantised colour maps back to: where such a colour arrives
  // without error, the exact-match rule applies.
  std::vector<Rgb> exact;
  for (int e = 0; e < kPaletteSize; ++e) {
    int c5[3];
    for (int c = 0; c < 3; ++c) {
      // Each channel is shifted up 16 bits and quantised the way the reference does it. It is
      // clamped to 0xFFFFFF so that a top value cannot reach bit 24, and >>19 keeps the top 5
      // bits.
      c5[c] = std::min(test::ReferenceQuantise(map->colors[e][c] << 16), 0xFFFFFF) >> 19;
    }
    // The inverse555 index packs red, green and blue at 5 bits each. Only entries that this lookup
    // sends back to themselves are collected.
    if (map->inverse555[(c5[0] << 10) | (c5[1] << 5) | c5[2]] == e) {
      exact.push_back({map->colors[e][0], map->colors[e][1], map->colors[e][2]});
    }
  }
  // The kEntries images pick colours from this list by index, so it must not be empty; the test
  // asks for eight or more.
  ASSERT_GE(exact.size(), 8u);
  struct Size {
    int width, height, srcStride, dstStride;
  };
  // Covers a single pixel, a single column, a single row, and source and destination strides that
  // differ from the width and from each other.
  const std::vector<Size> sizes = {{1, 1, 1, 1},    {1, 9, 1, 3},     {9, 1, 9, 9},
                                   {2, 2, 5, 2},    {17, 13, 17, 19}, {64, 64, 64, 64},
                                   {33, 40, 50, 33}};
  // Images: uniform noise, extremes only (clamping), and runs of exact entry colours with
  // a little noise between them.
  enum Kind { kNoise, kExtremes, kEntries };
  int round = 0;
  for (int layout : {888, 565, 555}) {
    const int bytes = layout == 888 ? 3 : 2;
    for (const Size& s : sizes) {
      for (Kind kind : {kNoise, kExtremes, kEntries}) {
        // The step of 1 to 3, taken from the running round counter, visits a changing subset of
        // the 15 non-empty output combinations (bit 1 888, 2 565, 4 555, 8 palette) for each
        // image, not all of them.
        for (int outputs = 1; outputs < 16; outputs += (round++ % 3) + 1) {
          // Palette output always gets a map, because a palette output without one is refused.
          // Other combinations get a map when the counter is even.
          const bool withMap = (outputs & 8) != 0 || round % 2 == 0;
          SCOPED_TRACE(testing::Message()
                       << "layout " << layout << " size " << s.width << "x" << s.height << " kind "
                       << kind << " outputs " << outputs << " map " << withMap);
          std::vector<std::uint8_t> src =
              test::RandomBytes(rng, static_cast<std::size_t>(s.srcStride * s.height * bytes));
          if (kind == kExtremes) {
            // Each byte becomes 0 or 255 by its lowest bit. For 16-bit layouts this makes words
            // built from 0x00 and 0xFF bytes.
            for (auto& b : src)
              b = (b & 1) ? 255 : 0;
          } else if (kind == kEntries && layout == 888) {
            const Rgb* run = &exact[0];
            for (std::size_t p = 0; p + 3 <= src.size(); p += 3) {
              // A red byte below 24 starts a run with the entry chosen by that byte. A green byte
              // below 16 leaves the random pixel in place as noise between entry pixels.
              if (src[p] < 24) run = &exact[src[p] % exact.size()];  // a new run
              if (src[p + 1] < 16) continue;                         // a noise pixel
              for (int ch = 0; ch < 3; ++ch)
                src[p + ch] = (*run)[ch];
            }
          }
          const ColorMap* m = withMap ? map.get() : nullptr;
          const std::size_t pixels = static_cast<std::size_t>(s.dstStride * s.height);
          // Both result sets start as 0xAA. Bytes a pass must not write, such as stride gaps and
          // outputs not asked for, stay equal only if both sides leave them alone.
          std::vector<std::uint8_t> a888(pixels * 3, 0xAA), a565(pixels * 2, 0xAA),
              a555(pixels * 2, 0xAA), aPal(pixels, 0xAA);
          test::ReferenceDither(
              src.data(), layout, s.width, s.height, s.srcStride, s.dstStride,
              outputs & 1 ? a888.data() : nullptr, outputs & 2 ? a565.data() : nullptr,
              outputs & 4 ? a555.data() : nullptr, outputs & 8 ? aPal.data() : nullptr, m);
          // Each path is compared with the reference, not with another path.
          for (const SimdPath path : AvailablePaths()) {
            SCOPED_TRACE(SimdPathName(path));
            std::vector<std::uint8_t> b888(a888.size(), 0xAA), b565(a565.size(), 0xAA),
                b555(a555.size(), 0xAA), bPal(aPal.size(), 0xAA);
            ASSERT_TRUE(dither_detail::DitherPixelsOn(
                path, rows,
                Targets(outputs & 1 ? b888.data() : nullptr, outputs & 2 ? b565.data() : nullptr,
                        outputs & 4 ? b555.data() : nullptr, outputs & 8 ? bPal.data() : nullptr,
                        s.dstStride),
                ConstPixelView{src.data(), s.width, s.height, s.srcStride, layout}, m, nullptr));
            EXPECT_EQ(a888, b888);
            EXPECT_EQ(a565, b565);
            EXPECT_EQ(a555, b555);
            EXPECT_EQ(aPal, bPal);
          }
        }
      }
    }
  }
}

// Shares are truncated toward zero, not floored. After a few generations of spreading,
// errors carry bits below 1/16 and the direction of the truncation decides a pixel now
// and then; this noise image (found by search) is one where floored shares change it.
TEST_F(DitherTest, SharesTruncateTowardZero) {
  // Seed 9 and side 24 together fix the image. Changing either, or how RandomBytes draws, gives
  // another image that may no longer tell truncation from flooring. For example, a share of -21/16
  // is -1 when truncated but -2 when floored.
  std::mt19937 rng(9);
  const int side = 24;
  const std::vector<std::uint8_t> src = test::RandomBytes(rng, side * side * 3);
  std::vector<std::uint8_t> expected(src.size());
  test::ReferenceDither(src.data(), 888, side, side, side, side, expected.data(), nullptr, nullptr,
                        nullptr, nullptr);
  for (const SimdPath path : AvailablePaths()) {
    SCOPED_TRACE(SimdPathName(path));
    std::vector<std::uint8_t> out(src.size());
    ASSERT_TRUE(dither_detail::DitherPixelsOn(
        path, rows, Targets(out.data(), nullptr, nullptr, nullptr, side),
        ConstPixelView{src.data(), side, side, side, kLayout888}, nullptr, nullptr));
    EXPECT_EQ(out, expected);
  }
}

TEST_F(DitherTest, RefusalsWriteNothingAndSayWhy) {
  // A one-entry map lets the palette-source case fail on its layout rather than on a missing map.
  const test::ColorMapPtr map = test::MakeColorMap({{0, 0, 0}});
  const std::vector<std::uint8_t> src(48, 100);
  struct Case {
    const char* name;
    PixelLayout layout;
    int width, height;
    bool palette;
    const ColorMap* map;
    PixelRefusal reason;
  };
  const std::vector<Case> cases = {
      {"palette without map", kLayout888, 4, 4, true, nullptr, PixelRefusal::kNoColorMap},
      {"1555 source", kLayout1555, 4, 4, false, nullptr, PixelRefusal::kUnsupportedLayout},
      {"8888 source", kLayout8888, 4, 4, false, nullptr, PixelRefusal::kUnsupportedLayout},
      {"palette source", kLayoutPal8, 4, 4, true, map.get(), PixelRefusal::kUnsupportedLayout},
      {"negative width", kLayout888, -4, 4, false, nullptr, PixelRefusal::kBadSize},
      {"negative height", kLayout888, 4, -1, false, nullptr, PixelRefusal::kBadSize},
  };
  // Every case must leave both buffers at 0xEE and report its own reason.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> out(48, 0xEE), pal(16, 0xEE);
    // Starting at kNone shows that the call itself set the reason.
    PixelRefusal why = PixelRefusal::kNone;
    EXPECT_FALSE(DitherPixels(
        rows, Targets(out.data(), nullptr, nullptr, c.palette ? pal.data() : nullptr, 4),
        ConstPixelView{src.data(), c.width, c.height, 4, c.layout}, c.map, &why));
    EXPECT_EQ(why, c.reason);
    EXPECT_EQ(out, std::vector<std::uint8_t>(48, 0xEE));
    EXPECT_EQ(pal, std::vector<std::uint8_t>(16, 0xEE));
  }
}

TEST_F(DitherTest, EmptyImagesSucceedWithoutWriting) {
  const std::vector<std::uint8_t> src(48, 100);
  // A zero width, a zero height, and both at once.
  for (auto [width, height] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
    std::vector<std::uint8_t> out(48, 0xEE);
    // Starting at kNoMemory proves that a successful call resets the reason to kNone.
    PixelRefusal why = PixelRefusal::kNoMemory;
    EXPECT_TRUE(DitherPixels(rows, Targets(out.data(), nullptr, nullptr, nullptr, 4),
                             ConstPixelView{src.data(), width, height, 4, kLayout888}, nullptr,
                             &why));
    EXPECT_EQ(why, PixelRefusal::kNone);
    EXPECT_EQ(out, std::vector<std::uint8_t>(48, 0xEE));
  }
}

// A global, so it is reset at the start of the test that uses it.
int gAllocations = 0;
void* CountingAllocator(std::size_t bytes) {
  ++gAllocations;
  return std::malloc(bytes);
}
// Models a failed allocation.
void* FailingAllocator(std::size_t) {
  return nullptr;
}

TEST_F(DitherTest, RowStorageGrowsWithTheWidestImageUntilReleased) {
  gAllocations = 0;
  rows.allocate = CountingAllocator;
  const std::vector<std::uint8_t> src = Grey888(128, 50);
  std::vector<std::uint8_t> out(128 * 3);
  auto dither = [&](int width) {
    return DitherPixels(rows, Targets(out.data(), nullptr, nullptr, nullptr, width),
                        ConstPixelView{src.data(), width, 1, width, kLayout888}, nullptr);
  };
  ASSERT_TRUE(dither(64));
  EXPECT_EQ(rows.capacity, 64);
  // One block holds both rows, with rowB starting capacity cells after rowA.
  EXPECT_EQ(rows.rowB, rows.rowA + 64);
  const DitherCell* block = rows.rowA;
  // A narrower image reuses the same block with no new allocation.
  ASSERT_TRUE(dither(32));
  EXPECT_EQ(rows.capacity, 64);
  EXPECT_EQ(rows.rowA, block);
  EXPECT_EQ(gAllocations, 1);
  // A wider image grows the storage to exactly its width, allocating once more.
  ASSERT_TRUE(dither(128));
  EXPECT_EQ(rows.capacity, 128);
  EXPECT_EQ(rows.rowB, rows.rowA + 128);
  EXPECT_EQ(gAllocations, 2);

  // After Release, the next call allocates again, sized to 32 rather than the earlier 128.
  rows.Release();
  EXPECT_EQ(rows.capacity, 0);
  EXPECT_EQ(rows.rowA, nullptr);
  EXPECT_EQ(rows.rowB, nullptr);
  ASSERT_TRUE(dither(32));
  EXPECT_EQ(rows.capacity, 32);
  EXPECT_EQ(gAllocations, 3);
}

TEST_F(DitherTest, FailedRowAllocationLeavesNoBlockAndWritesNothing) {
  const std::vector<std::uint8_t> src = Grey888(128, 50);
  std::vector<std::uint8_t> out(128 * 3, 0xEE);
  // Runs with the default allocator, leaving a 64-cell block.
  ASSERT_TRUE(DitherPixels(rows, Targets(out.data(), nullptr, nullptr, nullptr, 64),
                           ConstPixelView{src.data(), 64, 1, 64, kLayout888}, nullptr));
  rows.allocate = FailingAllocator;
  // A width that fits needs no allocation.
  EXPECT_TRUE(DitherPixels(rows, Targets(out.data(), nullptr, nullptr, nullptr, 64),
                           ConstPixelView{src.data(), 64, 1, 64, kLayout888}, nullptr));
  std::fill(out.begin(), out.end(), 0xEE);
  PixelRefusal why = PixelRefusal::kNone;
  // Width 128 needs growth, which fails.
  EXPECT_FALSE(DitherPixels(rows, Targets(out.data(), nullptr, nullptr, nullptr, 128),
                            ConstPixelView{src.data(), 128, 1, 128, kLayout888}, nullptr, &why));
  EXPECT_EQ(why, PixelRefusal::kNoMemory);
  EXPECT_EQ(out, std::vector<std::uint8_t>(128 * 3, 0xEE));
  // The failure also drops the old 64-cell block instead of keeping it.
  EXPECT_EQ(rows.capacity, 0);
  EXPECT_EQ(rows.rowA, nullptr);

  // With allocate cleared, the call succeeds again, so a null allocator does not cause a refusal.
  rows.allocate = nullptr;
  EXPECT_TRUE(DitherPixels(rows, Targets(out.data(), nullptr, nullptr, nullptr, 128),
                           ConstPixelView{src.data(), 128, 1, 128, kLayout888}, nullptr));
  // The first pixel gets no incoming error, and 50 lies 2 above 48 and 6 below 56, so it rounds to
  // 48.
  EXPECT_EQ(out[0], 48);
}

}  // namespace
}  // namespace panomix

namespace panomix {
namespace {

// The 5-bit dither of samples (888 in, 888 out, no palette), which the vector paths run
// as a wavefront over blocks of 4 or 8 rows: every path against the scalar rows, over
// images that reach the clamping, the exact halves and the edges of each block, at every
// width from 1 to 67 and heights that leave every remainder of rows after the blocks.
TEST(DitherPathsTest, SampleDitherGivesTheScalarBytesOnEveryPath) {
  // Each kind aims at one hazard: random values, smooth ramps, a constant colour on exact halves
  // and extremes, hard black and white edges, or mostly key colour.
  enum Kind { kNoise, kGradient, kFlat, kEdges, kKeyColour };
  const std::vector<std::pair<Kind, const char*>> kinds = {{kNoise, "noise"},
                                                           {kGradient, "gradient"},
                                                           {kFlat, "flat"},
                                                           {kEdges, "edges"},
                                                           {kKeyColour, "key colour"}};
  std::mt19937 rng(31);
  auto image = [&](Kind kind, int width, int height, int stride) {
    std::vector<std::uint8_t> src = test::RandomBytes(rng, std::size_t(stride) * height * 3);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = &src[(std::size_t(y) * stride + x) * 3];
        switch (kind) {
          case kNoise:
            break;
          case kGradient:
            // The max(…, 1) keeps a width or height of 1 from dividing by zero.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1));
            p[2] = static_cast<std::uint8_t>((x + y) * 2);
            break;
          case kFlat:
            p[0] = 100, p[1] = 252, p[2] = 3;  // an exact half, the top and the bottom
            break;
          case kEdges:
            // Checks 3 pixels wide and 2 rows high, alternating black and white.
            p[0] = p[1] = p[2] = ((x / 3 + y / 2) % 2) ? 255 : 0;
            break;
          case kKeyColour:
            // Four pixels in five become magenta, and the fifth stays random.
            if ((x + 2 * y) % 5 != 0) p[0] = 255, p[1] = 0, p[2] = 255;
            break;
        }
      }
    }
    return src;
  };
  std::vector<SimdPath> vectorPaths;
  for (const SimdPath path : {SimdPath::kSse41, SimdPath::kAvx2}) {
    if (SimdPathAvailable(path)) vectorPaths.push_back(path);
  }
  if (vectorPaths.empty()) GTEST_SKIP() << "this processor has no vector path";
  // Scalar and vector runs each keep their own row storage.
  DitherRows scalarRows, pathRows;
  for (const auto& [kind, name] : kinds) {
    for (int width = 1; width <= 67; ++width) {
      // For example, width 1 of kind noise gives 1 + 7 % 19 = 8 rows.
      const int height = 1 + (width * 7 + static_cast<int>(kind)) % 19;  // 1 to 19 rows
      // Adds width % 3 gap pixels: width 5 gives stride 7, and widths divisible by 3 have no gap.
      const int stride = width + width % 3;
      SCOPED_TRACE(testing::Message() << name << " " << width << "x" << height);
      const std::vector<std::uint8_t> src = image(kind, width, height, stride);
      std::vector<std::uint8_t> expected = src;
      DitherTargets inPlace;
      inPlace.rgb888 = expected.data();
      inPlace.stride = stride;
      // The scalar path dithers a copy in place to give the expected bytes.
      ASSERT_TRUE(dither_detail::DitherPixelsOn(
          SimdPath::kScalar, scalarRows, inPlace,
          ConstPixelView{expected.data(), width, height, stride, kLayout888}, nullptr));
      for (const SimdPath path : vectorPaths) {
        SCOPED_TRACE(SimdPathName(path));
        std::vector<std::uint8_t> inPlaceOut = src;
        inPlace.rgb888 = inPlaceOut.data();
        ASSERT_TRUE(dither_detail::DitherPixelsOn(
            path, pathRows, inPlace,
            ConstPixelView{inPlaceOut.data(), width, height, stride, kLayout888}, nullptr));
        // In-place output must match the scalar result byte for byte, including the untouched
        // stride gap.
        ASSERT_EQ(inPlaceOut, expected);
        // Into a separate image with a stride of its own: the source stays as it was.
        const int outStride = width + 1;
        // outStride leaves one gap pixel per row; it stays 0xEE only if the path writes just width
        // pixels.
        std::vector<std::uint8_t> separate(std::size_t(outStride) * height * 3, 0xEE);
        DitherTargets apart;
        apart.rgb888 = separate.data();
        apart.stride = outStride;
        const std::vector<std::uint8_t> kept = src;
        ASSERT_TRUE(dither_detail::DitherPixelsOn(
            path, pathRows, apart, ConstPixelView{src.data(), width, height, stride, kLayout888},
            nullptr));
        // Dithering into a separate image must not change the source.
        ASSERT_EQ(src, kept);
        for (int y = 0; y < height; ++y) {
          ASSERT_EQ(0, std::memcmp(&separate[std::size_t(y) * outStride * 3],
                                   &expected[std::size_t(y) * stride * 3], std::size_t(width) * 3))
              << "row " << y;
          ASSERT_EQ(separate[(std::size_t(y) * outStride + width) * 3], 0xEE) << "row " << y;
        }
      }
    }
  }
}

// ChooseSimdPath takes an optional setting and an availability test. A request that is not
// available falls to the next lower path, and an unknown or empty setting gives the best available
// one.
TEST(DitherPathsTest, ASettingChoosesAnAvailablePath) {
  struct Case {
    const char* setting;
    int available;  // 1: scalar only, 2: up to SSE4.1, 3: up to AVX2
    SimdPath chosen;
  };
  const std::vector<Case> cases = {
      {nullptr, 3, SimdPath::kAvx2},   {nullptr, 2, SimdPath::kSse41},
      {nullptr, 1, SimdPath::kScalar}, {"scalar", 3, SimdPath::kScalar},
      {"sse4", 3, SimdPath::kSse41},   {"avx2", 3, SimdPath::kAvx2},
      {"avx2", 2, SimdPath::kSse41},   {"sse4", 1, SimdPath::kScalar},
      {"sse2", 3, SimdPath::kAvx2},    {"", 2, SimdPath::kSse41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.setting ? c.setting : "(unset)") << " " << c.available);
    // The machine of the case, without a capture: the level travels in a static.
    static int level;
    level = c.available;
    // Path values below the level count as available: level 2 allows the first two, scalar and
    // SSE4.1.
    const auto available = [](SimdPath path) { return static_cast<int>(path) < level; };
    EXPECT_EQ(ChooseSimdPath(c.setting, available), c.chosen);
  }
}

}  // namespace
}  // namespace panomix
