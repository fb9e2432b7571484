/*
 * Tests ConvertPixels, which turns one view of pixels into another layout, and the colour keys it
 * writes for transparent pixels. Single pixels are traced through each supported pair of layouts.
 * A refused conversion must report its PixelRefusal and leave the destination bytes as they were.
 * A colour map shared by one suite checks how palette indices expand through its tables and how
 * colours map back through its inverse tables. Dithered conversions are held equal to calling
 * DitherPixels directly, and rows are held to their strides and sizes.
 */
#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "PixelTestSupport.h"
#include "pixel/Convert.h"
#include "pixel/Dither.h"

namespace panomix {
namespace {

using test::WordAt;
using test::WordBytes;

// The colour key given to every ConvertOptions here; transparent pixels come out as its 555 or 565
// key.
constexpr std::uint32_t kMagenta = 0xFF00FF;

// Each channel keeps its top 5 bits, and 565 green its top 6. For 0x123456: red 0x12>>3=2, blue
// 0x56>>3=10, green 0x34>>3=6 in 555 gives (2<<10)|(6<<5)|10=0x08CA; green 0x34>>2=13 in 565 gives
// (2<<11)|(13<<5)|10=0x11AA.
TEST(ConvertTest, ColourKeysKeepTheTopBitsOfEachChannel) {
  EXPECT_EQ(ColorKey555(kMagenta), 0x7C1Fu);
  EXPECT_EQ(ColorKey565(kMagenta), 0xF81Fu);
  EXPECT_EQ(ColorKey555(0x123456), 0x08CAu);
  EXPECT_EQ(ColorKey565(0x123456), 0x11AAu);
}

// One pixel through ConvertPixels without dithering.
struct PixelCase {
  const char* name;
  PixelLayout source;
  PixelLayout target;
  std::vector<std::uint8_t> in;  // one source pixel in memory order
  std::uint8_t alpha;
  std::vector<std::uint8_t> expected;  // one target pixel in memory order
};

std::vector<std::uint8_t> Le(std::uint16_t w) {
  return WordBytes({w});
}

// Widening 5-bit green to 6 bits shifts it left, so 555 white 0x7FFF becomes 0xFFDF, not 0xFFFF.
// 4444 nibbles likewise shift: 0xF123 gives red 2, green 4 and blue 6 in 555, which is 0x0886. A
// 4444 alpha nibble of 8 or more is opaque. 8888 alpha is compared with the 128 in the options, so
// 127 gives 0x08CA and 128 gives 0x88CA in 1555.
TEST(ConvertTest, SinglePixelRules) {
  const std::vector<PixelCase> cases = {
      {"888 to 565 white", kLayout888, kLayout565, {255, 255, 255}, 0, Le(0xFFFF)},
      {"888 to 565", kLayout888, kLayout565, {0x12, 0x34, 0x56}, 0, Le(0x11AA)},
      {"888 to 555", kLayout888, kLayout555, {0x12, 0x34, 0x56}, 0, Le(0x08CA)},
      {"888 to 888 copies", kLayout888, kLayout888, {0x12, 0x34, 0x56}, 0, {0x12, 0x34, 0x56}},
      {"555 to 565 white", kLayout555, kLayout565, Le(0x7FFF), 0, Le(0xFFDF)},
      {"555 to 565 drops bit 15", kLayout555, kLayout565, Le(0xFFFF), 0, Le(0xFFDF)},
      {"555 to 555 keeps bit 15", kLayout555, kLayout555, Le(0x8123), 0, Le(0x8123)},
      {"565 to 555", kLayout565, kLayout555, Le(0xFFFF), 0, Le(0x7FFF)},
      {"565 to 555 halves green", kLayout565, kLayout555, Le(0x07E0), 0, Le(0x03E0)},
      {"565 to 565 copies", kLayout565, kLayout565, Le(0xF81F), 0, Le(0xF81F)},
      {"8888 alpha 127 is transparent",
       kLayout8888,
       kLayout1555,
       {0x12, 0x34, 0x56},
       127,
       Le(0x08CA)},
      {"8888 alpha 128 is opaque", kLayout8888, kLayout1555, {0x12, 0x34, 0x56}, 128, Le(0x88CA)},
      {"8888 to 4444", kLayout8888, kLayout4444, {0x12, 0x34, 0x56}, 0x9A, Le(0x9135)},
      {"8888 to 565 ignores alpha", kLayout8888, kLayout565, {0x12, 0x34, 0x56}, 0, Le(0x11AA)},
      {"4444 to 555 opaque", kLayout4444, kLayout555, Le(0xF123), 0, Le(0x0886)},
      {"4444 to 555 transparent", kLayout4444, kLayout555, Le(0x7123), 0, Le(0x7C1F)},
      {"4444 to 565 opaque", kLayout4444, kLayout565, Le(0xF123), 0, Le(0x1106)},
      {"4444 to 565 alpha 8 is opaque", kLayout4444, kLayout565, Le(0x8123), 0, Le(0x1106)},
      {"4444 to 565 transparent", kLayout4444, kLayout565, Le(0x0123), 0, Le(0xF81F)},
      {"4444 to 1555 transparent", kLayout4444, kLayout1555, Le(0x7123), 0, Le(0x0000)},
      {"4444 to 1555 opaque", kLayout4444, kLayout1555, Le(0xF123), 0, Le(0x8886)},
      {"4444 to 4444 copies", kLayout4444, kLayout4444, Le(0x7123), 0, Le(0x7123)},
      {"1555 to 555 opaque", kLayout1555, kLayout555, Le(0x8123), 0, Le(0x0123)},
      {"1555 to 555 transparent", kLayout1555, kLayout555, Le(0x0123), 0, Le(0x7C1F)},
      {"1555 to 565 opaque", kLayout1555, kLayout565, Le(0xFFFF), 0, Le(0xFFDF)},
      {"1555 to 565 transparent", kLayout1555, kLayout565, Le(0x7FFF), 0, Le(0xF81F)},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // 0xEE fill shows any byte the conversion did not write.
    std::vector<std::uint8_t> out(c.expected.size(), 0xEE);
    const std::uint8_t alpha[1] = {c.alpha};
    // Starts as a refusal so that a success is seen to reset it to kNone.
    PixelRefusal why = PixelRefusal::kBadSize;
    EXPECT_TRUE(ConvertPixels(PixelView{out.data(), 1, 1, 1, c.target},
                              ConstPixelView{c.in.data(), 1, 1, 1, c.source},
                              ConvertOptions{false, nullptr, alpha, 128, kMagenta}, &why));
    EXPECT_EQ(why, PixelRefusal::kNone);
    EXPECT_EQ(out, c.expected);
  }
}

// A refused conversion, dithered or not, returns 0 with its reason and writes nothing.
void ExpectRefusedUntouched(PixelLayout source, PixelLayout target, const ColorMap* map,
                            const std::uint8_t* alpha, PixelRefusal reason) {
  const std::vector<std::uint8_t> src(64, 0x55);
  // Both dither settings are tried, because the dithered and plain paths check their inputs
  // separately.
  for (int dither : {0, 1}) {
    SCOPED_TRACE(testing::Message() << source << " to " << target << " dither " << dither);
    std::vector<std::uint8_t> out(64, 0xEE);
    // Starts as kNone so the refusal must be written by the call itself.
    PixelRefusal why = PixelRefusal::kNone;
    EXPECT_FALSE(ConvertPixels(PixelView{out.data(), 4, 4, 4, target},
                               ConstPixelView{src.data(), 4, 4, 4, source},
                               ConvertOptions{dither == 1, map, alpha, 128, kMagenta}, &why));
    EXPECT_EQ(why, reason);
    EXPECT_EQ(out, std::vector<std::uint8_t>(64, 0xEE));
  }
}

// The colour map and alpha plane are supplied, so only the pair of layouts can be the reason. Some
// pairs copy and others have no converter: 888 to 888 and 555 to 555 copy, while 8888 to 8888 and
// 1555 to 1555 are refused. Layouts that are not supported at all, including the out-of-range
// 1000, give kUnsupportedLayout rather than kNoConverter.
TEST(ConvertTest, PairsWithoutAConverterWriteNothing) {
  const test::ColorMapPtr map = test::MakeColorMap({{0, 0, 0}, {255, 255, 255}});
  struct Case {
    PixelLayout source, target;
    PixelRefusal reason;
  };
  const std::vector<Case> cases = {
      {kLayout555, kLayout888, PixelRefusal::kNoConverter},
      {kLayout565, kLayout888, PixelRefusal::kNoConverter},
      {kLayout888, kLayout1555, PixelRefusal::kNoConverter},
      {kLayout888, kLayout4444, PixelRefusal::kNoConverter},
      {kLayout888, kLayout8888, PixelRefusal::kNoConverter},
      {kLayout8888, kLayout8888, PixelRefusal::kNoConverter},
      {kLayout555, kLayout1555, PixelRefusal::kNoConverter},
      {kLayout565, kLayout4444, PixelRefusal::kNoConverter},
      {kLayout1555, kLayout1555, PixelRefusal::kNoConverter},
      {kLayoutPal8, kLayout1555, PixelRefusal::kNoConverter},
      {kLayout4444, kLayout888, PixelRefusal::kNoConverter},
      {kLayoutFractal, kLayout888, PixelRefusal::kUnsupportedLayout},
      {kLayout888, kLayoutFractal, PixelRefusal::kUnsupportedLayout},
      {kLayout555, kLayoutNone, PixelRefusal::kUnsupportedLayout},
      {1000, kLayout555, PixelRefusal::kUnsupportedLayout},
  };
  const std::uint8_t alpha[16] = {};
  for (const Case& c : cases)
    ExpectRefusedUntouched(c.source, c.target, map.get(), alpha, c.reason);
}

// Any pair with Pal8 on one side and a colour layout on the other needs the map, and 8888 into
// 1555 or 4444 needs the alpha plane. Each is refused when the input it needs is null.
TEST(ConvertTest, MissingMapOrAlphaPlaneWritesNothing) {
  struct Case {
    PixelLayout source, target;
    bool withAlpha;
    PixelRefusal reason;
  };
  const std::vector<Case> cases = {
      {kLayout888, kLayoutPal8, true, PixelRefusal::kNoColorMap},
      {kLayout8888, kLayoutPal8, true, PixelRefusal::kNoColorMap},
      {kLayout555, kLayoutPal8, true, PixelRefusal::kNoColorMap},
      {kLayout565, kLayoutPal8, true, PixelRefusal::kNoColorMap},
      {kLayoutPal8, kLayout888, true, PixelRefusal::kNoColorMap},
      {kLayoutPal8, kLayout565, true, PixelRefusal::kNoColorMap},
      {kLayoutPal8, kLayout555, true, PixelRefusal::kNoColorMap},
      {kLayout8888, kLayout1555, false, PixelRefusal::kNoAlphaPlane},
      {kLayout8888, kLayout4444, false, PixelRefusal::kNoAlphaPlane},
  };
  const std::vector<std::uint8_t> src(64, 0x55);
  const std::uint8_t alpha[16] = {};
  for (const Case& c : cases) {
    ExpectRefusedUntouched(c.source, c.target, nullptr, c.withAlpha ? alpha : nullptr, c.reason);
  }
  // The palette row copy needs no map.
  std::vector<std::uint8_t> out(16);
  // Pal8 to Pal8 copies the indices even with dithering asked for and no map, so the 0x55 bytes
  // come through unchanged.
  EXPECT_TRUE(ConvertPixels(PixelView{out.data(), 4, 4, 4, kLayoutPal8},
                            ConstPixelView{src.data(), 4, 4, 4, kLayoutPal8},
                            ConvertOptions{true, nullptr, nullptr, 128, kMagenta}));
  EXPECT_EQ(out, std::vector<std::uint8_t>(16, 0x55));
}

class PaletteConvertTest : public ::testing::Test {
 protected:
  // One map for the suite: filling the inverse tables by brute force takes a while.
  static void SetUpTestSuite() {
    // Fixed seed, so every run builds the same map; magenta is added so the colour-key colour is
    // among its entries.
    std::mt19937 rng(11);
    auto colours = test::RandomColours(rng, 250);
    colours.push_back({255, 0, 255});
    // release() hands ownership to the raw pointer, which TearDownTestSuite gives back through
    // Release().
    sharedMap = test::MakeColorMap(colours, 3).release();
  }
  static void TearDownTestSuite() {
    sharedMap->Release();
    sharedMap = nullptr;
  }

  static ColorMap* sharedMap;
  const ColorMap* map = sharedMap;
};

ColorMap* PaletteConvertTest::sharedMap = nullptr;

TEST_F(PaletteConvertTest, IndicesExpandThroughTheTables) {
  std::vector<std::uint8_t> src(6);
  // Indices 0, 51, 102, 153, 204 and 255 sample the whole byte range.
  for (std::size_t i = 0; i < src.size(); ++i)
    src[i] = static_cast<std::uint8_t>(i * 51);
  std::vector<std::uint8_t> rgb(6 * 3), w565(6 * 2), w555(6 * 2);
  const ConstPixelView indices{src.data(), 3, 2, 3, kLayoutPal8};
  ASSERT_TRUE(ConvertPixels(PixelView{rgb.data(), 3, 2, 3, kLayout888}, indices, {false, map}));
  ASSERT_TRUE(ConvertPixels(PixelView{w565.data(), 3, 2, 3, kLayout565}, indices, {false, map}));
  ASSERT_TRUE(ConvertPixels(PixelView{w555.data(), 3, 2, 3, kLayout555}, indices, {false, map}));
  for (std::size_t i = 0; i < src.size(); ++i) {
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(rgb[3 * i + c], map->colors[src[i]][c]);
    EXPECT_EQ(WordAt(w565, i), map->rgb565[src[i]]);
    EXPECT_EQ(WordAt(w555, i), map->rgb555[src[i]]);
  }
}

// Plain 888 input is cut to 555 before the lookup. The third pixel, 7,200,100, becomes 0,25,12.
// 565 input is looked up word for word in its own table.
TEST_F(PaletteConvertTest, UnditheredMappingUsesTheInverseTables) {
  const std::vector<std::uint8_t> rgb = {0x12, 0x34, 0x56, 255, 0, 255, 7, 200, 100};
  std::vector<std::uint8_t> out(3);
  const PixelView indices{out.data(), 3, 1, 3, kLayoutPal8};
  ASSERT_TRUE(
      ConvertPixels(indices, ConstPixelView{rgb.data(), 3, 1, 3, kLayout888}, {false, map}));
  EXPECT_EQ(out[0], map->inverse555[0x08CA]);
  EXPECT_EQ(out[1], map->inverse555[0x7C1F]);
  EXPECT_EQ(out[2], map->inverse555[(0 << 10) | (25 << 5) | 12]);

  const std::vector<std::uint8_t> words = WordBytes({0x11AA, 0xF81F, 0x07E1});
  ASSERT_TRUE(
      ConvertPixels(indices, ConstPixelView{words.data(), 3, 1, 3, kLayout565}, {false, map}));
  EXPECT_EQ(out[0], map->inverse565[0x11AA]);
  EXPECT_EQ(out[1], map->inverse565[0xF81F]);
  EXPECT_EQ(out[2], map->inverse565[0x07E1]);
}

// The run path (width == stride, a multiple of 8) and the row path agree, dithered or not,
// ignore bit 15, and both keep to the destination stride.
TEST_F(PaletteConvertTest, Words555MapAlikeOnEveryPath) {
  std::mt19937 rng(3);
  // A destination stride of 19 against a width of 16 leaves three columns per row that must stay
  // 0xEE. A source stride of 17 forces the row path, while the packed copy at stride 16 takes the
  // run path.
  const int width = 16, height = 5, dstStride = 19;
  std::vector<std::uint16_t> words(static_cast<std::size_t>(17 * height));
  for (auto& w : words)
    w = static_cast<std::uint16_t>(rng());
  std::vector<std::uint16_t> packed;  // the same image at stride 16
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      packed.push_back(words[y * 17 + x]);
  }
  const std::vector<std::uint8_t> strided = WordBytes(words), run = WordBytes(packed);
  for (int dither : {0, 1}) {
    std::vector<std::uint8_t> a(dstStride * height, 0xEE), b = a;
    const ConvertOptions options{dither == 1, map};
    ASSERT_TRUE(ConvertPixels(PixelView{a.data(), width, height, dstStride, kLayoutPal8},
                              ConstPixelView{run.data(), width, height, width, kLayout555},
                              options));
    ASSERT_TRUE(ConvertPixels(PixelView{b.data(), width, height, dstStride, kLayoutPal8},
                              ConstPixelView{strided.data(), width, height, 17, kLayout555},
                              options));
    EXPECT_EQ(a, b);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < dstStride; ++x) {
        // The same table lookup is expected with dither on and off, so 555 words map alike either
        // way. The mask clears bit 15 before the lookup.
        const std::uint8_t expected =
            x < width ? map->inverse555[packed[y * width + x] & 0x7FFF] : 0xEE;
        ASSERT_EQ(a[y * dstStride + x], expected) << dither << ": " << y << "," << x;
      }
    }
  }
}

TEST_F(PaletteConvertTest, DitheredPairsHandTheirWorkToTheDither) {
  std::mt19937 rng(9);
  const int width = 13, height = 7;
  const std::vector<std::uint8_t> rgb = test::RandomBytes(rng, width * height * 3);
  const std::vector<std::uint8_t> words = test::RandomBytes(rng, width * height * 2);
  struct Case {
    PixelLayout source, target;
    const std::vector<std::uint8_t>* src;
    int outBytes;
  };
  const std::vector<Case> cases = {
      {kLayout888, kLayout888, &rgb, 3},   {kLayout888, kLayout565, &rgb, 2},
      {kLayout888, kLayout555, &rgb, 2},   {kLayout888, kLayoutPal8, &rgb, 1},
      {kLayout8888, kLayoutPal8, &rgb, 1}, {kLayout565, kLayoutPal8, &words, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " to " << c.target);
    // Each case converts with dither on through ConvertPixels, and then through DitherPixels into
    // a second buffer aimed at the target's pointer. The map is passed only for Pal8.
    const std::size_t size = static_cast<std::size_t>(width * height * c.outBytes);
    std::vector<std::uint8_t> converted(size), dithered(size), plain(size);
    const ConstPixelView source{c.src->data(), width, height, width, c.source};
    ASSERT_TRUE(ConvertPixels(PixelView{converted.data(), width, height, width, c.target}, source,
                              ConvertOptions{true, map, nullptr, 128, kMagenta}));
    std::uint8_t* out = dithered.data();
    DitherTargets targets;
    targets.rgb888 = c.target == kLayout888 ? out : nullptr;
    targets.words565 = c.target == kLayout565 ? out : nullptr;
    targets.words555 = c.target == kLayout555 ? out : nullptr;
    targets.pal8 = c.target == kLayoutPal8 ? out : nullptr;
    targets.stride = width;
    ConstPixelView ditherSource = source;
    // The 8888 source carries three bytes per pixel here, like 888, with alpha held apart. The
    // dither is given it as 888, and the test requires the same bytes as ConvertPixels.
    if (c.source == kLayout8888) ditherSource.layout = kLayout888;
    DitherRows rows;
    ASSERT_TRUE(DitherPixels(rows, targets, ditherSource, c.target == kLayoutPal8 ? map : nullptr));
    EXPECT_EQ(converted, dithered);
    // Noise dithers differently from plain truncation somewhere.
    ASSERT_TRUE(ConvertPixels(PixelView{plain.data(), width, height, width, c.target}, source,
                              ConvertOptions{false, map, nullptr, 128, kMagenta}));
    // This also covers 888 to 888, so dithering that pair must change some bytes rather than copy
    // them.
    EXPECT_NE(converted, plain);
  }
}

void* NoMemory(std::size_t) {
  return nullptr;
}

// The allocator always returns null, so the dither's row buffers cannot be had. Every dithered
// target must then fail with kNoMemory before writing any byte.
TEST_F(PaletteConvertTest, ADitherThatCannotRunIsAFailure) {
  DitherRows noMemory(NoMemory);
  const std::vector<std::uint8_t> rgb(4 * 4 * 3, 100);
  for (PixelLayout target : {kLayout888, kLayout565, kLayout555, kLayoutPal8}) {
    SCOPED_TRACE(target);
    std::vector<std::uint8_t> out(64, 0xEE);
    PixelRefusal why = PixelRefusal::kNone;
    EXPECT_FALSE(ConvertPixels(PixelView{out.data(), 4, 4, 4, target},
                               ConstPixelView{rgb.data(), 4, 4, 4, kLayout888},
                               ConvertOptions{true, map, nullptr, 128, kMagenta, &noMemory}, &why));
    EXPECT_EQ(why, PixelRefusal::kNoMemory);
    EXPECT_EQ(out, std::vector<std::uint8_t>(64, 0xEE));
  }
}

// Word 3 of each source row, 0xAAAA or 0xBBBB, lies beyond the width and must not be read into the
// output. Bit 15 alone, 0x8000, gives 0x0000. Green 31 of 0x03E0 becomes 62<<5=0x07C0.
TEST(ConvertTest, RowsKeepToTheirStrides) {
  // 555 to 565 over 3 x 2 pixels with source stride 4 and destination stride 5.
  const std::vector<std::uint8_t> src =
      WordBytes({0x7FFF, 0x0001, 0x0020, 0xAAAA, 0x0400, 0x8000, 0x03E0, 0xBBBB});
  std::vector<std::uint8_t> out(10 * 2, 0xEE);
  ASSERT_TRUE(ConvertPixels(PixelView{out.data(), 3, 2, 5, kLayout565},
                            ConstPixelView{src.data(), 3, 2, 4, kLayout555}, ConvertOptions{}));
  const std::vector<std::uint16_t> expected = {0xFFDF, 0x0001, 0x0040, 0xEEEE, 0xEEEE,
                                               0x0800, 0x0000, 0x07C0, 0xEEEE, 0xEEEE};
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(WordAt(out, i), expected[i]) << i;
}

TEST(ConvertTest, NegativeSizesAreRefusedAndEmptyOnesDoNothing) {
  const std::vector<std::uint8_t> src(64, 0x55);
  // A negative width or height returns false with kBadSize. A zero width or height returns true
  // with kNone and writes nothing.
  for (auto [width, height, result] :
       {std::tuple{-1, 2, 0}, std::tuple{2, -1, 0}, std::tuple{0, 2, 1}, std::tuple{2, 0, 1}}) {
    std::vector<std::uint8_t> out(64, 0xEE);
    PixelRefusal why = PixelRefusal::kNone;
    EXPECT_EQ(ConvertPixels(PixelView{out.data(), width, height, 4, kLayout565},
                            ConstPixelView{src.data(), width, height, 4, kLayout555},
                            ConvertOptions{}, &why),
              result == 1);
    EXPECT_EQ(why, result ? PixelRefusal::kNone : PixelRefusal::kBadSize);
    EXPECT_EQ(out, std::vector<std::uint8_t>(64, 0xEE));
  }
}

// A destination of another size than its source would be under- or overrun.
TEST(ConvertTest, ViewsOfDifferentSizesAreRefused) {
  const std::vector<std::uint8_t> src(64, 0x55);
  // Only the destination's width or height differs from the 4 x 4 source, and each such mismatch
  // is refused with kBadSize before any pixel is written.
  for (auto [width, height] : {std::pair{3, 4}, std::pair{4, 3}, std::pair{5, 4}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    std::vector<std::uint8_t> out(64, 0xEE);
    PixelRefusal why = PixelRefusal::kNone;
    EXPECT_FALSE(ConvertPixels(PixelView{out.data(), width, height, 4, kLayout565},
                               ConstPixelView{src.data(), 4, 4, 4, kLayout555}, ConvertOptions{},
                               &why));
    EXPECT_EQ(why, PixelRefusal::kBadSize);
    EXPECT_EQ(out, std::vector<std::uint8_t>(64, 0xEE));
  }
}

}  // namespace
}  // namespace panomix
