/*
 * Checks ColorMap's forward and inverse colour tables and its RIFF palette writing and reading.
 * Also checks how ColorHistogram builds a map from counted pixels and maps pixels through it.
 * Small maps come from colour lists via TableOf and MapOf, and larger ones from seeded
 * pseudo-random tables, so every run sees the same bytes. Inverse tables are checked cell by cell
 * against worked distances, a full search and each other. The histogram tests follow the key
 * colour (255, 0, 255) from counting to its own map entry.
 */
#include "colormap/ColorMap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "colormap/ColorHistogram.h"
#include "colormap/InverseTables.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using MapPtr = test::Held<ColorMap>;
using HistogramPtr = test::Held<ColorHistogram>;

using File = test::FilePtr;

// Packs the listed RGB triples, three bytes per entry, into a zeroed table of kColorTableSize
// bytes, so entries past the list stay black.
std::vector<std::uint8_t> TableOf(std::initializer_list<std::array<int, 3>> colors) {
  std::vector<std::uint8_t> table(kColorTableSize, 0);
  std::size_t i = 0;
  for (const auto& c : colors) {
    for (int ch = 0; ch < 3; ++ch)
      table[i++] = static_cast<std::uint8_t>(c[ch]);
  }
  return table;
}

// The entry count passed is the list length.
MapPtr MapOf(std::initializer_list<std::array<int, 3>> colors) {
  return MapPtr(new ColorMap(TableOf(colors).data(), static_cast<int>(colors.size())));
}

// One linear congruential step on the caller's seed; the low eight bits are dropped, so a cast to
// a byte keeps bits 8 to 15 of the new seed.
std::uint32_t Rng(std::uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

TEST(ColorMapTest, ThreeEntriesAndTheirTies) {
  // Entries 1 and 2 are equally far from the cell colour (0, 64, 0): the lower index wins.
  MapPtr map = MapOf({{0, 0, 0}, {0, 128, 0}, {0, 0, 128}});
  // Given only an entry count, the map starts at entry 0 and uses all three entries.
  EXPECT_EQ(map->first, 0);
  EXPECT_EQ(map->count, 3);
  // Every cell of both grids must name one of the three entries in use, never one of the zeroed
  // entries beyond them.
  for (int cell = 0; cell < kInverse555Size; ++cell)
    ASSERT_LE(map->inverse555[cell], 2);
  for (int cell = 0; cell < kInverse565Size; ++cell)
    ASSERT_LE(map->inverse565[cell], 2);
  // A 555 cell holds its levels times 8. Its squared distance is 32² + 96² = 10240 to entries 1
  // and 2, against 2 × 96² = 18432 to black.
  EXPECT_EQ(map->inverse555[(12 << 5) | 12], 1);  // (0, 96, 96): equal to 1 and 2
  EXPECT_EQ(map->inverse555[0], 0);
  // In 565 green has six bits, so green 24 is 24 × 4 = 96, the same colour as the 555 cell above.
  EXPECT_EQ(map->inverse565[(24 << 5) | 12], 1);  // (0, 96, 96) in the 565 grid
}

TEST(ColorMapTest, CellsUseTheirLowestColourNotTheirCentre) {
  // The top cell's colour is (248, 248, 248): nearer to (244, 244, 244) than to white,
  // while its centre or white itself would pick white.
  MapPtr map = MapOf({{255, 255, 255}, {244, 244, 244}});
  // Cell 0x7FFF is (248, 248, 248): 3 × 7² = 147 from white but 3 × 4² = 48 from entry 1.
  EXPECT_EQ(map->inverse555[0x7FFF], 1);
  EXPECT_EQ(map->inverse565[0xFFFF], 1);  // (248, 252, 248): 96 against 107
  // Black is nearer to (244, 244, 244) than to white, so entry 1 wins here too.
  EXPECT_EQ(map->inverse555[0], 1);
}

TEST(ColorMapTest, ReservedColourMapStartsAtTen) {
  std::vector<std::uint8_t> table(kColorTableSize);
  std::uint32_t seed = 7;
  for (auto& byte : table)
    byte = static_cast<std::uint8_t>(Rng(seed));
  // With kReservedMapColors as the count, the constructor places the entries from 10 on, and no
  // cell may name an entry outside 10 to 245.
  MapPtr map(new ColorMap(table.data(), kReservedMapColors));
  EXPECT_EQ(map->first, 10);
  for (int cell = 0; cell < kInverse555Size; ++cell) {
    ASSERT_GE(map->inverse555[cell], 10);
    ASSERT_LE(map->inverse555[cell], 245);
  }
  for (int cell = 0; cell < kInverse565Size; ++cell) {
    ASSERT_GE(map->inverse565[cell], 10);
    ASSERT_LE(map->inverse565[cell], 245);
  }
}

TEST(ColorMapTest, FastInverseSearchEqualsFullSearchOnRandomMaps) {
  std::uint32_t seed = 99;
  // Sizes cover one entry, both parities, the reserved count 236, and the full 255 and 256.
  for (int size : {1, 2, 3, 7, 16, 64, 100, 200, 236, 255, 256}) {
    for (int first : {0, 10}) {
      std::vector<std::uint8_t> table(kColorTableSize);
      // Few distinct values per channel make exact ties frequent.
      for (auto& byte : table)
        byte = static_cast<std::uint8_t>((Rng(seed) % 9) * 32);
      // Odd sizes replace the tie-heavy table with fully random bytes, so both kinds of table are
      // compared.
      if (size % 2 == 1) {
        for (auto& byte : table)
          byte = static_cast<std::uint8_t>(Rng(seed));
      }
      MapPtr fast(new ColorMap(table.data(), size));
      // Overriding first and count after construction and then calling BuildInverseTables gives
      // the fast tables for that range.
      fast->first = first;
      // The clamp keeps the entries at or below 255: size 256 with first 10 gives count 246.
      fast->count = std::min(size, 256 - first);
      fast->BuildInverseTables();
      MapPtr full(new ColorMap(table.data(), size));
      full->first = fast->first;
      full->count = fast->count;
      // The reference map shares the table and range but fills its tables by searching every entry
      // for each cell; both must agree byte for byte, ties included.
      FillInverseTablesByFullSearch(*full);
      ASSERT_EQ(std::memcmp(fast->inverse555, full->inverse555, kInverse555Size), 0)
          << size << " " << first;
      ASSERT_EQ(std::memcmp(fast->inverse565, full->inverse565, kInverse565Size), 0)
          << size << " " << first;
    }
  }
}

TEST(ColorMapTest, EvenGreen565CellsEqualThe555Cells) {
  std::vector<std::uint8_t> table(kColorTableSize);
  std::uint32_t seed = 3;
  for (auto& byte : table)
    byte = static_cast<std::uint8_t>(Rng(seed));
  MapPtr map(new ColorMap(table.data(), 256));
  for (int r = 0; r < 32; ++r) {
    for (int g = 0; g < 32; ++g) {
      for (int b = 0; b < 32; ++b) {
        // A 565 cell with green level 2g has green 8g, the same colour as the 555 cell with green
        // g, so both must name the same entry.
        ASSERT_EQ(map->inverse565[(r << 11) | ((2 * g) << 5) | b],
                  map->inverse555[(r << 10) | (g << 5) | b]);
      }
    }
  }
}

TEST(ColorMapTest, ForwardTablesKeepTopBits) {
  MapPtr map = MapOf({{0x12, 0x34, 0x56}, {255, 255, 255}});
  // 0x12, 0x34 and 0x56 keep their top five bits 2, 6 and 10: (2 << 10) | (6 << 5) | 10 = 0x08CA.
  EXPECT_EQ(map->rgb555[0], 0x08CA);
  // In 565 green keeps six bits, 0x34 >> 2 = 13: (2 << 11) | (13 << 5) | 10 = 0x11AA.
  EXPECT_EQ(map->rgb565[0], 0x11AA);
  EXPECT_EQ(map->rgb555[1], 0x7FFF);
  EXPECT_EQ(map->rgb565[1], 0xFFFF);
  EXPECT_EQ(map->rgb565[2], 0);  // entries not in use are covered too
}

TEST(ColorMapTest, RiffPaletteBytesAndReadBack) {
  MapPtr map = MapOf({{1, 2, 3}, {250, 251, 252}});
  File f(std::tmpfile());
  map->WriteRiffPalette(f.get());
  // 24 header bytes plus 256 four-byte entries make 1048, even though the map uses two entries.
  ASSERT_EQ(std::ftell(f.get()), 1048);
  std::rewind(f.get());
  std::uint8_t bytes[1048];
  ASSERT_EQ(std::fread(bytes, 1, sizeof bytes, f.get()), sizeof bytes);
  // The RIFF size 0x410 is 1048 − 8, and the data size 0x404 is 4 + 1024. The little-endian words
  // 0x0300 and 0x0100 follow, the second being the entry count 256.
  const std::uint8_t header[24] = {'R', 'I', 'F', 'F', 0x10, 0x04, 0, 0, 'P',  'A',  'L',  ' ',
                                   'd', 'a', 't', 'a', 0x04, 0x04, 0, 0, 0x00, 0x03, 0x00, 0x01};
  EXPECT_EQ(std::memcmp(bytes, header, 24), 0);
  // Each entry is stored as red, green, blue and a zero byte.
  EXPECT_EQ(std::memcmp(bytes + 24, "\x01\x02\x03\x00\xFA\xFB\xFC\x00", 8), 0);

  std::rewind(f.get());
  // Reading back with a count of 2 restores the colours and rebuilds the same 15-bit inverse
  // table.
  MapPtr back(new ColorMap(f.get(), 2));
  EXPECT_EQ(std::memcmp(back->colors, map->colors, kColorTableSize), 0);
  EXPECT_EQ(back->count, 2);
  EXPECT_EQ(std::memcmp(back->inverse555, map->inverse555, kInverse555Size), 0);
}

TEST(ColorMapTest, ShortRiffPaletteLeavesUnreadEntriesZero) {
  File f(std::tmpfile());
  std::fwrite("RIFF\x10\x04\0\0PAL data\x04\x04\0\0\0\x03\0\x01", 1, 24, f.get());
  // Entry 0 is complete, but entry 1 has only one of its four bytes, so its red stays 0, not 5.
  std::fwrite("\x09\x08\x07\x00\x05", 1, 5, f.get());
  std::rewind(f.get());
  MapPtr map(new ColorMap(f.get(), 2));
  EXPECT_EQ(map->colors[0][0], 9);
  EXPECT_EQ(map->colors[1][0], 0);
}

// Adds each listed pixel separately through the 24-bit path, so a repeated colour is counted once
// per listing.
HistogramPtr HistogramWith(std::initializer_list<std::array<int, 3>> pixels) {
  HistogramPtr h(new ColorHistogram);
  for (const auto& p : pixels) {
    const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[1]),
                                 static_cast<std::uint8_t>(p[2])};
    h->AddPixels888(rgb, 1);
  }
  return h;
}

TEST(ColorMapTest, KeyColourGetsItsOwnEntryAfterTheQuantisedOnes) {
  HistogramPtr h = HistogramWith({{255, 0, 255}, {255, 0, 255}, {10, 20, 30}, {200, 100, 50}});
  // keySeen is 1 although the key colour appears twice.
  ASSERT_EQ(h->keySeen, 1);
  MapPtr map(h->MakeColorMap(2, 0, false));
  ASSERT_NE(map, nullptr);
  // One colour fewer from the quantiser, and the key's pixels are not in it.
  ASSERT_EQ(map->count, 2);
  EXPECT_EQ(map->colors[1][0], 255);
  EXPECT_EQ(map->colors[1][1], 0);
  EXPECT_EQ(map->colors[1][2], 255);
  // 0x7C1F and 0xF81F are the key in 555 and 565: red and blue at their top levels, green 0.
  EXPECT_EQ(map->inverse555[0x7C1F], 1);
  EXPECT_EQ(map->inverse565[0xF81F], 1);
  EXPECT_EQ(map->inverse555[0x7C1E], 0);  // only the exact key colour names the key entry
}

TEST(ColorMapTest, ReservedMapWithKeyEndsAtEntry245) {
  HistogramPtr h(new ColorHistogram);
  const std::uint8_t key[3] = {255, 0, 255};
  h->AddPixels888(key, 1);
  for (int r = 0; r < 32; ++r) {
    for (int g = 0; g < 32; g += 2) {
      for (int b = 0; b < 32; b += 2) {
        const std::uint8_t p[3] = {static_cast<std::uint8_t>(8 * r),
                                   static_cast<std::uint8_t>(8 * g),
                                   static_cast<std::uint8_t>(8 * b)};
        h->AddPixels888(p, 1);
      }
    }
  }
  // Every red level with every other green and blue level gives far more colours than fit, so the
  // quantiser fills all places before the key.
  MapPtr map(h->MakeColorMap(kReservedMapColors, kReservedMapFirst, false));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->first, 10);
  // 236 entries from 10 end at 245, which is where the key lands.
  EXPECT_EQ(map->count, 236);
  EXPECT_EQ(map->colors[245][0], 255);
  EXPECT_EQ(map->colors[245][2], 255);
  EXPECT_EQ(map->inverse555[0x7C1F], 245);
  EXPECT_EQ(map->inverse565[0xF81F], 245);
}

TEST(ColorMapTest, KeyIn16BitPixelsOnlyWithoutTheAttributeBit) {
  HistogramPtr withBit(new ColorHistogram);
  const std::uint16_t marked[2] = {0xFC1F, 0x1234};
  // 0xFC1F is the key's 555 bits with the top bit also set.
  withBit->AddPixels555(marked, 2);
  // Counts are indexed by level + 1, so (31, 0, 31) is counts[32][1][32].
  EXPECT_EQ(withBit->keySeen, 0);
  EXPECT_EQ(withBit->counts[32][1][32], 1);  // still counted in the key's cell

  HistogramPtr plain(new ColorHistogram);
  const std::uint16_t key[1] = {0x7C1F};
  plain->AddPixels555(key, 1);
  EXPECT_EQ(plain->keySeen, 1);
}

TEST(ColorMapTest, MergedSystemColoursLeaveNoRoomForTheKey) {
  HistogramPtr h = HistogramWith({{255, 0, 255}, {10, 20, 30}});
  // With system colours merged, a 256-entry map from 0 is already full, so the key gets no entry
  // of its own.
  MapPtr map(h->MakeColorMap(256, 0, true));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->first, 0);
  EXPECT_EQ(map->count, 256);
  EXPECT_EQ(map->colors[7][0], 192);    // a reserved colour
  EXPECT_EQ(map->colors[255][1], 255);  // white
}

TEST(ColorMapTest, MakeColorMapRefusesAMapThatAlreadyHasEntries) {
  const std::vector<std::uint8_t> table = TableOf({{1, 2, 3}});
  // A histogram built on a table that already holds an entry returns nullptr instead of making a
  // map.
  HistogramPtr h(new ColorHistogram(table.data(), 1));
  EXPECT_EQ(h->MakeColorMap(16, 0, false), nullptr);
}

TEST(ColorMapTest, EntriesNeverPassEntry255) {
  HistogramPtr h(new ColorHistogram);
  for (int v = 0; v < 256; v += 4) {
    const std::uint8_t p[3] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                               static_cast<std::uint8_t>(v / 2)};
    h->AddPixels888(p, 1);
  }
  MapPtr map(h->MakeColorMap(256, 10, false));
  ASSERT_NE(map, nullptr);
  // Asking for 256 colours from entry 10 must still stop at entry 255.
  EXPECT_LE(map->first + map->count, 256);
}

TEST(ColorMapTest, MapPixelsThroughTheInverseTable) {
  const std::vector<std::uint8_t> table = TableOf({{0, 0, 0}, {255, 255, 255}});
  HistogramPtr h(new ColorHistogram(table.data(), 2));
  const std::uint8_t pixels[6] = {10, 10, 10, 250, 250, 250};
  std::uint8_t out[2] = {9, 9};
  // Returns the number of pixels mapped. (10, 10, 10) goes to black and (250, 250, 250) to white,
  // overwriting the 9s.
  EXPECT_EQ(h->MapPixels888(pixels, out, 2), 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 1);
}

}  // namespace
}  // namespace panomix
