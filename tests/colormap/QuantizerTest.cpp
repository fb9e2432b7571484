#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "colormap/ColorHistogram.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using Rgb = std::array<int, 3>;

using HistogramPtr = test::Held<ColorHistogram>;
using MapPtr = test::Held<ColorMap>;

HistogramPtr NewHistogram() {
  return HistogramPtr(new ColorHistogram);
}

// Adds `count` pixels of the colour whose 5-bit levels are `levels`.
void AddLevels(ColorHistogram& h, Rgb levels, int count) {
  const std::uint8_t pixel[3] = {static_cast<std::uint8_t>(8 * levels[0]),
                                 static_cast<std::uint8_t>(8 * levels[1]),
                                 static_cast<std::uint8_t>(8 * levels[2])};
  for (int i = 0; i < count; ++i)
    h.AddPixels888(pixel, 1);
}

std::vector<Rgb> Entries(const ColorMap& map) {
  std::vector<Rgb> out;
  for (int e = map.first; e < map.first + map.count; ++e) {
    out.push_back({map.colors[e][0], map.colors[e][1], map.colors[e][2]});
  }
  return out;
}

struct QuantizeCase {
  const char* name;
  std::vector<std::pair<Rgb, int>> cells;  // 5-bit levels and pixel counts
  int colors;
  std::vector<Rgb> expected;
  friend std::ostream& operator<<(std::ostream& out, const QuantizeCase& c) {
    return out << c.name;
  }
};

class QuantizeTest : public ::testing::TestWithParam<QuantizeCase> {};

TEST_P(QuantizeTest, GivesEntries) {
  const QuantizeCase& c = GetParam();
  HistogramPtr h = NewHistogram();
  for (const auto& [levels, count] : c.cells)
    AddLevels(*h, levels, count);
  MapPtr map(h->MakeColorMap(c.colors, 0, false));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(Entries(*map), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuantizeTest,
    ::testing::Values(
        QuantizeCase{"empty", {}, 256, {{1, 1, 1}}},
        QuantizeCase{"one_cell", {{{31, 0, 30}, 5}}, 256, {{248, 0, 240}}},
        QuantizeCase{"black_cell_is_never_black", {{{0, 0, 0}, 9}}, 256, {{1, 1, 1}}},
        // Neighbouring red levels cannot be cut apart: the lower part of a cut is at
        // least two levels thick. Their weighted mean level 0.5 gives red 4.
        QuantizeCase{
            "adjacent_levels_merge", {{{0, 5, 5}, 100}, {{1, 5, 5}, 100}}, 256, {{4, 40, 40}}},
        QuantizeCase{"two_levels_apart_split",
                     {{{0, 5, 5}, 100}, {{2, 5, 5}, 100}},
                     256,
                     {{0, 40, 40}, {16, 40, 40}}},
        QuantizeCase{
            "one_colour_asked", {{{0, 0, 0}, 100}, {{31, 31, 31}, 300}}, 1, {{186, 186, 186}}},
        QuantizeCase{
            "zero_colours_asked", {{{0, 0, 0}, 100}, {{31, 31, 31}, 300}}, 0, {{186, 186, 186}}},
        QuantizeCase{"negative_colours_asked",
                     {{{0, 0, 0}, 100}, {{31, 31, 31}, 300}},
                     -5,
                     {{186, 186, 186}}},
        QuantizeCase{"too_many_colours_asked", {{{3, 3, 3}, 1}}, 257, {}},
        QuantizeCase{"ascending_luminance",
                     {{{31, 31, 31}, 10}, {{0, 0, 31}, 10}, {{0, 31, 0}, 10}, {{31, 0, 0}, 10}},
                     4,
                     {{0, 0, 248}, {248, 0, 0}, {0, 248, 0}, {248, 248, 248}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts far beyond 2^31 pixels, as dozens of large samples give. They are set in the
// cells directly: counting them one by one would take minutes.
struct LargeCountCase {
  const char* name;
  std::vector<std::pair<Rgb, std::int64_t>> cells;  // 5-bit levels and pixel counts
  std::vector<Rgb> expected;
};

TEST(QuantizerTest, CountsPastTwoToTheThirtyOneKeepEveryColour) {
  const LargeCountCase cases[] = {
      {"white_and_blue_sum_past_2^31",
       {{{31, 31, 31}, 1'500'000'000}, {{0, 0, 31}, 1'500'000'000}},
       {{0, 0, 248}, {248, 248, 248}}},
      {"one_cell_past_2^32_beside_a_rare_colour",
       {{{31, 31, 31}, 5'000'000'000}, {{31, 0, 0}, 1}},
       {{248, 0, 0}, {248, 248, 248}}},
      {"three_colours_past_2^33",
       {{{31, 31, 31}, 4'000'000'000}, {{0, 0, 31}, 3'000'000'000}, {{0, 31, 0}, 2'500'000'000}},
       {{0, 0, 248}, {0, 248, 0}, {248, 248, 248}}},
  };
  for (const LargeCountCase& c : cases) {
    SCOPED_TRACE(c.name);
    HistogramPtr h = NewHistogram();
    std::int64_t total = 0;
    for (const auto& [levels, count] : c.cells) {
      h->counts[levels[0] + 1][levels[1] + 1][levels[2] + 1] = count;
      total += count;
    }
    h->ComputeMoments();
    EXPECT_EQ(h->BoxWeight(0, 31, 0, 31, 0, 31), total);
    MapPtr map(h->MakeColorMap(256, 0, false));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(Entries(*map), c.expected);
  }
}

TEST(QuantizerTest, AddedCountsPastTwoToTheThirtyOneStayExact) {
  // Each worker's share fits 32 bits; their sum does not.
  HistogramPtr sum = NewHistogram();
  HistogramPtr share = NewHistogram();
  sum->counts[32][32][32] = 1'200'000'000;
  share->counts[32][32][32] = 1'200'000'000;
  share->counts[32][1][1] = 7;
  sum->AddCounts(*share);
  EXPECT_EQ(sum->counts[32][32][32], 2'400'000'000);
  MapPtr map(sum->MakeColorMap(256, 0, false));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(Entries(*map), (std::vector<Rgb>{{248, 0, 0}, {248, 248, 248}}));
}

TEST(QuantizerTest, EqualRedCutsTakeTheLowestPosition) {
  HistogramPtr h = NewHistogram();
  AddLevels(*h, {0, 7, 7}, 100);
  AddLevels(*h, {31, 7, 7}, 100);
  h->ComputeMoments();
  h->CutBoxes(2);
  ASSERT_EQ(h->map->count, 2);
  EXPECT_EQ(h->boxes[0].r0, 0);
  EXPECT_EQ(h->boxes[0].r1, 1);
  EXPECT_EQ(h->boxes[1].r0, 2);
  EXPECT_EQ(h->boxes[1].r1, 31);
  EXPECT_EQ(h->boxes[0].g0, 0);
  EXPECT_EQ(h->boxes[0].g1, 31);
}

TEST(QuantizerTest, GreenCutWinsATieWithRedAndBlue) {
  // Two colours that differ equally in all three channels: every axis offers the same
  // best score, and green is tried first.
  HistogramPtr h = NewHistogram();
  AddLevels(*h, {0, 0, 0}, 50);
  AddLevels(*h, {31, 31, 31}, 50);
  h->ComputeMoments();
  h->CutBoxes(2);
  ASSERT_EQ(h->map->count, 2);
  EXPECT_EQ(h->boxes[0].g1, 1);
  EXPECT_EQ(h->boxes[0].r1, 31);
  EXPECT_EQ(h->boxes[1].g0, 2);
}

TEST(QuantizerTest, BoxThatCannotBeSplitIsNeverPickedAgain) {
  HistogramPtr h = NewHistogram();
  AddLevels(*h, {4, 4, 4}, 10);
  h->ComputeMoments();
  h->CutBoxes(8);
  ASSERT_EQ(h->map->count, 1);
  EXPECT_LT(h->boxes[0].priority, 0.0);
}

TEST(QuantizerTest, BoxSumsMatchTheCounts) {
  HistogramPtr h = NewHistogram();
  AddLevels(*h, {1, 2, 3}, 4);
  AddLevels(*h, {10, 20, 30}, 6);
  h->ComputeMoments();
  EXPECT_EQ(h->BoxWeight(0, 31, 0, 31, 0, 31), 10);
  EXPECT_EQ(h->BoxWeight(0, 5, 0, 31, 0, 31), 4);
  EXPECT_EQ(h->BoxWeight(2, 31, 0, 31, 0, 31), 6);
  // Moments are of level indices (level + 1).
  EXPECT_DOUBLE_EQ(h->BoxMoment(0, 0, 31, 0, 31, 0, 31), 4 * 2 + 6 * 11);
  EXPECT_DOUBLE_EQ(h->BoxMoment(2, 0, 31, 0, 31, 0, 31), 4 * 4 + 6 * 31);
}

TEST(QuantizerTest, ManyColoursGiveRequestedCountSortedByLuminance) {
  HistogramPtr h = NewHistogram();
  for (int r = 0; r < 32; r += 3) {
    for (int g = 0; g < 32; g += 3) {
      for (int b = 0; b < 32; b += 3)
        AddLevels(*h, {r, g, b}, 1 + (r + g + b) % 7);
    }
  }
  MapPtr map(h->MakeColorMap(256, 0, false));
  ASSERT_EQ(map->count, 256);
  for (int e = 1; e < 256; ++e) {
    EXPECT_LE(LuminanceKey(map->colors[e - 1]), LuminanceKey(map->colors[e])) << e;
  }
}

TEST(QuantizerTest, LuminanceOrderIsStrictAndAgreesWithTheLuminanceFormula) {
  // Where the luminances differ, the exact key orders entries as the double formula
  // 0.299 r + 0.587 g + 0.114 b does; every colour equals itself and the order is
  // antisymmetric, so the sort is well defined.
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(seed >> 24);
  };
  for (int i = 0; i < 20000; ++i) {
    const std::uint8_t a[3] = {next(), next(), next()};
    const std::uint8_t b[3] = {next(), next(), next()};
    const double ya = 0.299 * a[0] + 0.587 * a[1] + 0.114 * a[2];
    const double yb = 0.299 * b[0] + 0.587 * b[1] + 0.114 * b[2];
    const int order = CompareLuminance(a, b);
    EXPECT_EQ(CompareLuminance(a, a), 0);
    EXPECT_EQ(CompareLuminance(b, a), -order);
    if (order != 0) {
      EXPECT_EQ(order < 0, ya < yb);
    }
  }
  // Different colours of equal luminance compare equal both ways.
  const std::uint8_t x[3] = {208, 0, 0}, y[3] = {0, 64, 216};
  EXPECT_EQ(CompareLuminance(x, y), 0);
  EXPECT_EQ(CompareLuminance(y, x), 0);
}

TEST(QuantizerTest, EntriesOfEqualLuminanceKeepTheirBoxOrder) {
  // (208, 0, 0) and (0, 64, 216) have the same luminance: the sort must leave them in the
  // order of the boxes they came from.
  HistogramPtr h = NewHistogram();
  AddLevels(*h, {26, 0, 0}, 10);
  AddLevels(*h, {0, 8, 27}, 10);
  h->ComputeMoments();
  h->CutBoxes(2);
  h->AssignColors();
  ASSERT_EQ(h->map->count, 2);
  const bool redFirst = h->boxes[0].r1 >= 26;
  const std::vector<Rgb> red_then_blue = {{208, 0, 0}, {0, 64, 216}};
  const std::vector<Rgb> blue_then_red = {{0, 64, 216}, {208, 0, 0}};
  EXPECT_EQ(Entries(*h->map), redFirst ? red_then_blue : blue_then_red);
}

}  // namespace
}  // namespace panomix
