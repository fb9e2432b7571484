/*
 * Checks the pixel reducers that shrink an image region by powers of two. Each kind of source is
 * covered: single 2 x 2 halvings of 16-bit words in every mode, 24-bit bytes and palette indices.
 * ReduceTile is also tested at level 0 (a plain copy) and at deep levels, where the result must
 * match repeated level-1 halvings. Further tests cover refusals that leave the output untouched
 * and say why, and empty rectangles that succeed without writing. Outputs are prefilled with 0xEE
 * so that any byte written outside the region shows up.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "PixelTestSupport.h"
#include "pixel/Reduce.h"

namespace panomix {
namespace {

using test::WordAt;
using test::WordBytes;

// One 2 x 2 reduction of four 16-bit words given as s00, s01, s10, s11.
std::uint16_t Halve4(PixelLayout layout, std::vector<std::uint16_t> samples, int mode,
                     std::uint32_t key) {
  // The four words make two rows of two pixels at a source stride of 2, so s00 and s01 are the top
  // row. The call asks for one output pixel at destination stride 1.
  const std::vector<std::uint8_t> src = WordBytes({samples[0], samples[1], samples[2], samples[3]});
  std::vector<std::uint8_t> out(2);
  const int result = layout == kLayout555 ? Halve555(out.data(), src.data(), 1, 1, 1, 2, mode, key)
                                          : Halve565(out.data(), src.data(), 1, 1, 1, 2, mode, key);
  // A single pixel is always in range, so every mode and key must report 1 here.
  EXPECT_EQ(result, 1);
  return WordAt(out, 0);
}

// Packs 5-bit channels with red highest; Rgb565 below gives green six bits, so green levels run 0
// to 63.
std::uint16_t Rgb555(int r, int g, int b) {
  return static_cast<std::uint16_t>((r << 10) | (g << 5) | b);
}
std::uint16_t Rgb565(int r, int g, int b) {
  return static_cast<std::uint16_t>((r << 11) | (g << 5) | b);
}

TEST(ReduceTest, SixteenBitHalvingByMode) {
  struct Case {
    const char* name;
    PixelLayout layout;
    int mode;
    std::vector<std::uint16_t> samples;
    std::uint16_t expected;
  };
  // The key word for each layout, chosen per case in the loop below.
  const std::uint16_t k5 = 0x7C1F, k6 = 0xF81F;
  // Keyed mode averages only the non-key samples and rounds halves up. With two keys, black and
  // white give (0 + 31) / 2 = 15.5, so 16 per channel, which is 0x4210. In 565 green the same pair
  // gives (0 + 63) / 2 = 31.5, so 32. Plain mode floors, so three keys and a black give red (31 *
  // 3 + 0) / 4 = 23.25, which floors to 23. Its 565 green still yields 1 from 1, 1, 1, 0, while
  // fast mode floors that to 0.
  const std::vector<Case> cases = {
      {"keyed: three keys", kLayout555, HalveKeyed, {k5, k5, 0x1234, k5}, k5},
      {"keyed: two keys, black and white",
       kLayout555,
       HalveKeyed,
       {k5, 0x0000, 0x7FFF, k5},
       0x4210},
      {"keyed: four equal words lose bit 15",
       kLayout555,
       HalveKeyed,
       {0x9234, 0x9234, 0x9234, 0x9234},
       0x1234},
      {"keyed: magenta with bit 15 is no key",
       kLayout555,
       HalveKeyed,
       {0xFC1F, 0x0000, k5, k5},
       0x4010},
      {"keyed: three samples round up",
       kLayout555,
       HalveKeyed,
       {Rgb555(1, 1, 1), Rgb555(1, 1, 1), Rgb555(0, 0, 0), k5},
       Rgb555(1, 1, 1)},
      {"keyed: three samples round down",
       kLayout555,
       HalveKeyed,
       {Rgb555(1, 1, 1), Rgb555(0, 0, 0), Rgb555(0, 0, 0), k5},
       0},
      {"keyed: exact half rounds up",
       kLayout555,
       HalveKeyed,
       {Rgb555(1, 1, 1), Rgb555(0, 0, 0), Rgb555(1, 1, 1), Rgb555(0, 0, 0)},
       Rgb555(1, 1, 1)},
      {"keyed: white stays white", kLayout555, HalveKeyed, {0x7FFF, 0x7FFF, 0x7FFF, k5}, 0x7FFF},
      {"keyed 565: pure green does not carry",
       kLayout565,
       HalveKeyed,
       {0x07E0, 0x07E0, 0x07E0, 0x07E0},
       0x07E0},
      {"keyed 565: three greens round to the 6-bit step",
       kLayout565,
       HalveKeyed,
       {Rgb565(0, 1, 0), Rgb565(0, 1, 0), 0, k6},
       Rgb565(0, 1, 0)},
      {"keyed 565: one green of three rounds down",
       kLayout565,
       HalveKeyed,
       {Rgb565(0, 1, 0), 0, 0, k6},
       0},
      {"keyed 565: two keys", kLayout565, HalveKeyed, {k6, 0xFFFF, 0x0000, k6}, Rgb565(16, 32, 16)},
      {"keyed 565: one non-key", kLayout565, HalveKeyed, {k6, k6, k6, 0x1234}, k6},
      {"plain: 1, 1, 1, 0 floors to 0",
       kLayout555,
       0,
       {Rgb555(1, 1, 1), Rgb555(1, 1, 1), Rgb555(1, 1, 1), 0},
       0},
      {"plain: the key is averaged", kLayout555, 0, {k5, k5, k5, 0}, Rgb555(23, 0, 23)},
      {"plain 565: green 1, 1, 1, 0 gives 1",
       kLayout565,
       0,
       {Rgb565(1, 1, 1), Rgb565(1, 1, 1), Rgb565(1, 1, 1), 0},
       Rgb565(0, 1, 0)},
      {"plain 555: bit 15 dropped", kLayout555, 0, {0x8000, 0x8000, 0x8000, 0x8000}, 0},
      {"fast 565: green floors too",
       kLayout565,
       HalveFast,
       {Rgb565(1, 1, 1), Rgb565(1, 1, 1), Rgb565(1, 1, 1), 0},
       0},
      {"fast wins over keyed",
       kLayout555,
       HalveFast | HalveKeyed,
       {k5, k5, k5, 0},
       Rgb555(23, 0, 23)},
      {"fast: full channels", kLayout565, HalveFast, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0xFFFF},
      {"fast 555: bit 15 dropped", kLayout555, HalveFast, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0x7FFF},
  };
  for (const Case& c : cases) {
    // The key is passed even when the mode ignores it, so the same call serves every case.
    EXPECT_EQ(Halve4(c.layout, c.samples, c.mode, c.layout == kLayout555 ? k5 : k6), c.expected)
        << c.name;
  }
  // Only the low 16 bits of the key count.
  EXPECT_EQ(Halve4(kLayout555, {k5, k5, k5, 0x1234}, HalveKeyed, 0xABCD7C1F), k5);
}

// Each channel averages its four bytes with truncation; red is (10 + 11 + 12 + 13) / 4 = 11.5, so
// 11.
TEST(ReduceTest, Halve888TruncatesEachByte) {
  const std::vector<std::uint8_t> src = {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33};
  std::vector<std::uint8_t> out(3);
  ASSERT_EQ(Halve888(out.data(), src.data(), 1, 1, 1, 2), 1);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{11, 21, 31}));
}

class HalvePal8Test : public ::testing::Test {
 protected:
  // Entries: 0 black, 1 white, 2 red, 3 magenta, 4 near-white 252, 5 magenta again.
  test::ColorMapPtr map = test::MakeColorMap(
      {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {255, 0, 255}, {252, 252, 252}, {255, 0, 255}});
  test::ColorMapPtr noKeyMap = test::MakeColorMap({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}});

  std::uint8_t Halve(const ColorMap* m, std::vector<std::uint8_t> samples) {
    // Prefilled with 0xEE so that a reducer that writes nothing returns that byte rather than a
    // plausible index.
    std::vector<std::uint8_t> out(1, 0xEE);
    EXPECT_EQ(HalvePal8(out.data(), samples.data(), 1, 1, 1, 2, m), 1);
    return out[0];
  }
};

TEST_F(HalvePal8Test, AveragesEntryColoursAroundTheKey) {
  // Expectations go through the map's 555 lookup, so each one is the entry that the averaged 5-bit
  // colour selects.
  const std::uint8_t* inv = map->inverse555;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> samples;
    std::uint8_t expected;
  };
  // For red and black, red sums to 255 * 2 = 510, and (510 + 16) >> 5 = 16 gives red level 16 with
  // green and blue at 0.
  const std::vector<Case> cases = {
      {"four whites", {1, 1, 1, 1}, inv[0x7FFF]},
      {"one sample among three keys", {3, 3, 2, 3}, 3},
      {"two samples: black and white", {0, 3, 1, 3}, inv[(16 << 10) | (16 << 5) | 16]},
      // 252 rounds to level 32; the limit keeps it at 31.
      {"four near-whites", {4, 4, 4, 4}, inv[0x7FFF]},
      {"three near-whites and a key", {4, 4, 3, 4}, inv[0x7FFF]},
      // Only the lowest magenta entry is the key; entry 5 is averaged as a colour.
      {"the second magenta is a colour", {5, 5, 5, 3}, inv[(31 << 10) | 31]},
      {"red and black", {2, 2, 0, 0}, inv[(16 << 10)]},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Halve(map.get(), c.samples), c.expected) << c.name;
  // Without a magenta entry every sample counts: (255 * 3 + 0 + 16) >> 5 = 24.
  EXPECT_EQ(Halve(noKeyMap.get(), {2, 2, 2, 0}), noKeyMap->inverse555[24 << 10]);
}

TEST_F(HalvePal8Test, WithoutAMapNothingIsWritten) {
  const std::vector<std::uint8_t> src = {1, 1, 1, 1};
  std::vector<std::uint8_t> out(1, 0xEE);
  // With no map the halving returns 0 and must leave the output byte alone.
  EXPECT_EQ(HalvePal8(out.data(), src.data(), 1, 1, 1, 2, nullptr), 0);
  EXPECT_EQ(out[0], 0xEE);
  // Levels 1 and 2 average colours and so need the map; ReduceTile reports the reason through its
  // last argument.
  for (int level : {1, 2}) {
    PixelRefusal why = PixelRefusal::kNone;
    EXPECT_EQ(ReduceTile(out.data(), src.data(), 1, 1, 1, 4, level, kLayoutPal8, nullptr, &why), 0);
    EXPECT_EQ(why, PixelRefusal::kNoColorMap);
    EXPECT_EQ(out[0], 0xEE);
  }
  // A copy needs no map.
  EXPECT_EQ(ReducePal8(out.data(), src.data(), 1, 1, 1, 1, 0, nullptr), 1);
  EXPECT_EQ(out[0], 1);
}

// Source region `sw` x `sh` of random pixels at source stride `sw + 3`.
struct Image {
  int width, height, stride, bytes;
  std::vector<std::uint8_t> pixels;
};

// Fills stride * height pixels with random bytes; the region is the first `width` pixels of each
// row, and the rest is slack beyond it.
Image RandomImage(std::mt19937& rng, PixelLayout layout, int width, int height, int stride) {
  const int bytes = LayoutBytesPerPixel(layout);
  Image image{width, height, stride, bytes,
              test::RandomBytes(rng, static_cast<std::size_t>(stride * height * bytes))};
  // Sprinkle keys into 16-bit images so that keyed averages are exercised.
  if (bytes == 2) {
    // Each word is stored low byte first. A word whose random low byte is a multiple of 3 becomes
    // the key, so roughly a third of the words are keys.
    const std::uint16_t key = layout == kLayout555 ? 0x7C1F : 0xF81F;
    for (std::size_t i = 0; i + 2 <= image.pixels.size(); i += 2) {
      if (image.pixels[i] % 3 == 0) {
        image.pixels[i] = static_cast<std::uint8_t>(key);
        image.pixels[i + 1] = static_cast<std::uint8_t>(key >> 8);
      }
    }
  }
  return image;
}

TEST(ReduceLevelsTest, LevelZeroCopiesTheRegionExactly) {
  std::mt19937 rng(1);
  for (PixelLayout layout : {kLayoutPal8, kLayout555, kLayout565, kLayout888}) {
    SCOPED_TRACE(layout);
    const Image src = RandomImage(rng, layout, 5, 4, 9);
    const int b = src.bytes;
    // The destination stride of 7 is wider than the 5-pixel region, so the trailing two pixels of
    // each row must keep 0xEE.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(7 * 4 * b), 0xEE);
    ASSERT_EQ(ReduceTile(out.data(), src.pixels.data(), 5, 4, 7, 9, 0, layout, nullptr), 1);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 7 * b; ++x) {
        // Source row y starts at y * 9 * b because the source stride is 9 pixels.
        const std::uint8_t expected = x < 5 * b ? src.pixels[y * 9 * b + x] : 0xEE;
        EXPECT_EQ(out[y * 7 * b + x], expected) << y << "," << x;
      }
    }
  }
}

// Level k equals k successive level-1 reductions, for every layout, with strides wider
// than the rows on both sides.
TEST(ReduceLevelsTest, DeepLevelsEqualRepeatedHalving) {
  std::mt19937 rng(5);
  // The appended magenta entry gives the palette a key, so deep palette reductions also meet keyed
  // averaging.
  const test::ColorMapPtr map = test::MakeColorMap([&] {
    auto colours = test::RandomColours(rng, 200);
    colours.push_back({255, 0, 255});
    return colours;
  }());
  for (PixelLayout layout : {kLayoutPal8, kLayout555, kLayout565, kLayout888}) {
    for (int level : {2, 3}) {
      SCOPED_TRACE(testing::Message() << "layout " << layout << " level " << level);
      const int width = 8, height = 6, dstStride = 11;
      // Scaling the source by 1 << level makes every halving come out even; at level 3 the source
      // is 64 x 48 and lands on 8 x 6.
      const int srcWidth = width << level, srcHeight = height << level;
      const Image src = RandomImage(rng, layout, srcWidth, srcHeight, srcWidth + 3);
      const int b = src.bytes;

      std::vector<std::uint8_t> step = src.pixels;
      int w = srcWidth, h = srcHeight, stride = src.stride;
      for (int i = 0; i < level; ++i) {
        // Each intermediate step writes tight rows, so from the second step on the source stride
        // equals the width.
        std::vector<std::uint8_t> half(static_cast<std::size_t>((w / 2) * (h / 2) * b));
        ASSERT_EQ(
            ReduceTile(half.data(), step.data(), w / 2, h / 2, w / 2, stride, 1, layout, map.get()),
            1);
        step = half;
        w /= 2;
        h /= 2;
        stride = w;
      }

      // The single deep call writes at stride 11 against a width of 8, so the slack bytes must
      // stay 0xEE as in the copy test.
      std::vector<std::uint8_t> out(static_cast<std::size_t>(dstStride * height * b), 0xEE);
      ASSERT_EQ(ReduceTile(out.data(), src.pixels.data(), width, height, dstStride, src.stride,
                           level, layout, map.get()),
                1);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < dstStride * b; ++x) {
          const std::uint8_t expected = x < width * b ? step[y * width * b + x] : 0xEE;
          ASSERT_EQ(out[y * dstStride * b + x], expected) << y << "," << x;
        }
      }
    }
  }
}

TEST(ReduceLevelsTest, RefusalsWriteNothingAndSayWhy) {
  // The buffer is large enough that no case could read out of range even if it were not refused.
  std::vector<std::uint8_t> src(64 * 64 * 3, 7);
  struct Case {
    const char* name;
    PixelLayout layout;
    int width, height, level;
    PixelRefusal reason;
  };
  // 4 << 31 does not fit in an int, so width 4 at level 31 is refused as a bad size, while level
  // 40 is refused as past 31 outright.
  const std::vector<Case> cases = {
      {"1555", kLayout1555, 2, 2, 1, PixelRefusal::kUnsupportedLayout},
      {"8888", kLayout8888, 2, 2, 1, PixelRefusal::kUnsupportedLayout},
      {"fractal", kLayoutFractal, 2, 2, 1, PixelRefusal::kUnsupportedLayout},
      {"negative width", kLayout888, -2, 2, 1, PixelRefusal::kBadSize},
      {"negative height", kLayout555, 2, -2, 2, PixelRefusal::kBadSize},
      {"negative level", kLayout888, 2, 2, -1, PixelRefusal::kBadSize},
      {"level past 31", kLayout888, 2, 2, 40, PixelRefusal::kBadSize},
      {"region wider than an int", kLayout565, 4, 1, 31, PixelRefusal::kBadSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> out(64, 0xEE);
    PixelRefusal why = PixelRefusal::kNone;
    EXPECT_EQ(ReduceTile(out.data(), src.data(), c.width, c.height, 2, 64, c.level, c.layout,
                         nullptr, &why),
              0);
    EXPECT_EQ(why, c.reason);
    // A refusal must leave every output byte as prefilled.
    EXPECT_EQ(out, std::vector<std::uint8_t>(64, 0xEE));
  }
}

// A zero width or zero height counts as success (return 1) at every level, yet no byte may be
// written.
TEST(ReduceLevelsTest, EmptyRectanglesSucceedWithoutWriting) {
  std::vector<std::uint8_t> src(64, 7);
  for (int level : {0, 1, 3}) {
    std::vector<std::uint8_t> out(16, 0xEE);
    EXPECT_EQ(Reduce888(out.data(), src.data(), 0, 2, 2, 4, level), 1);
    EXPECT_EQ(Reduce555(out.data(), src.data(), 2, 0, 2, 4, level), 1);
    EXPECT_EQ(out, std::vector<std::uint8_t>(16, 0xEE));
  }
}

}  // namespace
}  // namespace panomix
