/*
 * Checks ColorMap's two palette exports. WriteColorsText writes one aligned text line per entry.
 * BuildPaletteEntries fills the map's own paletteEntries array of kPaletteSize entries. Both are
 * checked for how first and count limit what is written, including counts past the palette's end
 * and below zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colormap/ColorMap.h"
#include "colormap/PaletteTestSupport.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::MapPtr;
using test::SmoothMap;
using test::TempDir;

// The nine bytes fill entries 0 to 2, the rest stay black, and count 3 limits the map to them.
MapPtr ThreeEntryMap() {
  std::uint8_t table[kColorTableSize] = {};
  const std::uint8_t entries[9] = {10, 20, 30, 0, 128, 255, 255, 0, 7};
  std::copy(std::begin(entries), std::end(entries), table);
  return MapPtr(new ColorMap(table, 3));
}

TEST(ColorsTextTest, OneAlignedLinePerEntryInColorsTxt) {
  TempDir dir;
  test::CurrentDirectoryGuard restore;
  // Called with no path, WriteColorsText writes colors.txt in the current directory, so the test
  // moves into a temporary one first.
  ASSERT_TRUE(SetCurrentDirectory(dir.Path()));
  MapPtr map = ThreeEntryMap();
  EXPECT_TRUE(map->WriteColorsText());
  EXPECT_EQ(test::ReadFileText(dir / "colors.txt"),
            "index =   0 red =    10 grn =    20 blu =    30\n"
            "index =   1 red =     0 grn =   128 blu =   255\n"
            "index =   2 red =   255 grn =     0 blu =     7\n");
}

TEST(ColorsTextTest, LinesCountFromEntryZeroAndStayWithinThePalette) {
  struct Case {
    const char* name;
    int first;
    int count;
    std::size_t lines;
    const char* lastLine;
  };
  // A 236-colour map starts at entry 10, yet its lines show entries 0 to 235.
  const Case cases[] = {
      {"Reserved", 10, 236, 236, "index = 235 red =   235 grn =    20 blu =   117"},
      {"CountAbove256", 0, 300, 256, "index = 255 red =   255 grn =     0 blu =   127"},
      {"NegativeCount", 0, -4, 0, nullptr},
  };
  // SmoothMap entry e is (e, 255 − e, e / 2), so entry 235 is (235, 20, 117) and entry 255 is
  // (255, 0, 127). A count above 256 gives 256 lines, and a negative one gives an empty file that
  // still counts as written.
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapPtr map = SmoothMap(0);
    map->first = c.first;
    map->count = c.count;
    const std::string path = dir / (std::string(c.name) + ".txt");
    ASSERT_TRUE(map->WriteColorsText(path.c_str()));
    const std::vector<std::string> lines = test::SplitLines(test::ReadFileText(path));
    ASSERT_EQ(lines.size(), c.lines);
    if (c.lines == 0) continue;
    // The first line always shows entry 0's colour, (0, 255, 0), whatever first is.
    EXPECT_EQ(lines.front(), "index =   0 red =     0 grn =   255 blu =     0");
    EXPECT_EQ(lines.back(), c.lastLine);
  }
}

TEST(ColorsTextTest, FileThatCannotBeCreatedIsReported) {
  TempDir dir;
  // The parent directory does not exist, so the call returns false and no file appears.
  const std::string path = dir / "missing/colors.txt";
  EXPECT_FALSE(ThreeEntryMap()->WriteColorsText(path.c_str()));
  EXPECT_FALSE(test::FileExists(path));
}

TEST(PaletteEntriesTest, MapFromEntryZeroIsFollowedByWhite) {
  MapPtr map = SmoothMap(100);
  const PaletteEntry* entries = map->BuildPaletteEntries();
  // The returned pointer is the map's own array.
  EXPECT_EQ(entries, map->paletteEntries);
  for (int e = 0; e < kPaletteSize; ++e) {
    SCOPED_TRACE(e);
    const PaletteEntry& entry = entries[e];
    // Entries past the 100 in use are filled with white, and every entry carries flags 1.
    if (e < 100) {
      EXPECT_EQ(entry.red, map->colors[e][0]);
      EXPECT_EQ(entry.green, map->colors[e][1]);
      EXPECT_EQ(entry.blue, map->colors[e][2]);
    } else {
      EXPECT_EQ(entry.red, 255);
      EXPECT_EQ(entry.green, 255);
      EXPECT_EQ(entry.blue, 255);
    }
    EXPECT_EQ(entry.flags, 1);
  }
}

TEST(PaletteEntriesTest, MapFromEntryTenSitsBetweenTheReservedColours) {
  PaletteEntry system[kSystemPaletteSize];
  GetSystemPaletteEntries(system);
  MapPtr map = SmoothMap(236, 10);
  const PaletteEntry* entries = map->BuildPaletteEntries();
  for (int e = 0; e < kPaletteSize; ++e) {
    SCOPED_TRACE(e);
    // Entries 0 to 9 and 246 to 255 must match the system palette with flags 0x40; the 236 between
    // take the map's colours with flags 1.
    const bool reserved = e < 10 || e >= 246;
    const PaletteEntry expected =
        reserved ? system[e]
                 : PaletteEntry{map->colors[e][0], map->colors[e][1], map->colors[e][2]};
    EXPECT_EQ(entries[e].red, expected.red);
    EXPECT_EQ(entries[e].green, expected.green);
    EXPECT_EQ(entries[e].blue, expected.blue);
    EXPECT_EQ(entries[e].flags, reserved ? 0x40 : 1);
  }
}

TEST(PaletteEntriesTest, EntriesPastTheEndOfThePaletteAreNotWritten) {
  MapPtr map = SmoothMap(0);
  map->first = 200;
  map->count = 100;  // entries 200 to 299: only 200 to 255 exist
  const PaletteEntry* entries = map->BuildPaletteEntries();
  // Entry 255 still takes the map's colour even though count reaches past it.
  EXPECT_EQ(entries[255].red, map->colors[255][0]);
  EXPECT_EQ(entries[255].flags, 1);
}

}  // namespace
}  // namespace panomix
