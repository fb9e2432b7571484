/*
 * Tests LoadColorMap, which finds a palette chunk by entry name in the process-wide resource
 * archive and turns it into a ColorMap. PackOf builds a pack in memory, OpenPackOf writes it to a
 * temporary folder and opens it in GlobalResourceArchive, and each test then loads entries by
 * name. The tests cover a compressed chunk read back equal and where the colour-key entry is
 * added. They also cover sharing through the entry's cachedObject with reference counts, failures
 * that must leave no allocation and no cached pointer, a loose file added by name, and an entry
 * already holding another kind of object. TearDown resets the archive after every test so that no
 * entry outlives the test that opened it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/ResourceArchive.h"
#include "colormap/ColorMap.h"
#include "colormap/PaletteTestSupport.h"
#include "foundation/Endian.h"
#include "pixel/ColorKey.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::AppendLE32;
using test::ChunkOf;
using test::MapPtr;
using test::SmoothMap;
using test::TempDir;

// Size of an uncompressed chunk; it is used only as a bound, the first test requiring a compressed
// chunk to be under a quarter of it.
constexpr std::size_t kRawChunkSize = 12 + 768 + 32768 + 65536;

// One entry for PackOf. recordedSize lets a test write a size into the record that differs from
// the bytes actually stored, which gives an entry whose recorded extent is shorter than its chunk.
struct PackEntry {
  PackEntry(std::string name, std::vector<std::uint8_t> data,
            std::optional<std::uint32_t> recordedSize = std::nullopt)
      : name(std::move(name)), data(std::move(data)), recordedSize(recordedSize) {}
  std::string name;
  std::vector<std::uint8_t> data;
  std::optional<std::uint32_t> recordedSize;  // the data's own size when not given
};

// A pack whose records are followed by the entries' data in the same order.
std::vector<std::uint8_t> PackOf(const std::vector<PackEntry>& entries) {
  std::vector<std::uint8_t> bytes = {'R', 'E', 'S', 0};
  AppendLE32(bytes, static_cast<std::uint32_t>(entries.size()));
  // Data begins after the header and every record. Each later offset adds the real size of the
  // data before it, not the recorded size, so a shortened recordedSize never shifts the entries
  // after it.
  std::size_t offset = kPackHeaderSize + entries.size() * kPackRecordSize;
  for (const PackEntry& entry : entries) {
    // Zero-initialised, so a shorter name is padded with zero bytes up to kEntryNameSize.
    std::uint8_t name[kEntryNameSize] = {};
    std::memcpy(name, entry.name.data(), entry.name.size());
    bytes.insert(bytes.end(), name, name + kEntryNameSize);
    AppendLE32(bytes, static_cast<std::uint32_t>(offset));
    AppendLE32(bytes, entry.recordedSize.value_or(static_cast<std::uint32_t>(entry.data.size())));
    offset += entry.data.size();
  }
  for (const PackEntry& entry : entries) {
    bytes.insert(bytes.end(), entry.data.begin(), entry.data.end());
  }
  return bytes;
}

// True when entry e holds the three RGB bytes of the colour key.
bool IsKey(const ColorMap& map, int e) {
  return std::memcmp(map.colors[e], kColorKeyRgb, 3) == 0;
}

class LoadColorMapTest : public ::testing::Test {
 protected:
  // The archive is global, so without this reset the packs and cached maps of one test would still
  // be found by the next.
  void TearDown() override { GlobalResourceArchive().TearDown(); }

  void OpenPackOf(const std::vector<PackEntry>& entries) {
    // The counter gives every pack a file name of its own, so opening a second pack never
    // overwrites one still open.
    const std::string path = dir_ / ("pack" + std::to_string(packs_++) + ".res");
    test::WriteFile(path, PackOf(entries));
    ASSERT_EQ(GlobalResourceArchive().OpenPack(path.c_str()), 1);
    ASSERT_EQ(GlobalResourceArchive().LastStatus(), ArchiveStatus::kOk);
  }

  // Returns a reference so that tests can read or set the entry's cachedObject directly.
  static ResourceEntry& EntryNamed(const char* name) {
    ResourceEntry* entry = GlobalResourceArchive().FindEntry(name, false);
    EXPECT_NE(entry, nullptr) << name;
    return *entry;
  }

  TempDir dir_;
  int packs_ = 0;
};

TEST_F(LoadColorMapTest, CompressedChunkInAPackReadsBackEqual) {
  MapPtr stored = SmoothMap(200);
  const std::vector<std::uint8_t> chunk = ChunkOf(*stored, 1);
  // The smooth 200-entry map must shrink below a quarter of the raw size, or the test would not be
  // exercising the compressed path.
  ASSERT_LT(chunk.size(), kRawChunkSize / 4);  // the tables really are compressed
  // Another entry's data comes first, so the map's data starts well inside the pack.
  OpenPackOf({{"Sky", std::vector<std::uint8_t>(333, 0xEE)}, {"Palette", chunk}});

  ColorMapLoadReport report;
  // The entry was stored as "Palette" and is asked for as "PALETTE": the lookup ignores case.
  MapPtr loaded(LoadColorMap("PALETTE", &report));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(report.status, ColorMapLoadStatus::kLoaded);
  EXPECT_EQ(loaded->first, 0);
  EXPECT_EQ(std::memcmp(loaded->colors, stored->colors, 200 * 3), 0);
  EXPECT_EQ(std::memcmp(loaded->rgb565, stored->rgb565, 200 * 2), 0);

  // The key goes behind the 200 entries; every other cell is as stored.
  EXPECT_EQ(loaded->count, 201);
  EXPECT_TRUE(IsKey(*loaded, 200));
  EXPECT_EQ(loaded->rgb555[200], kKey555);
  EXPECT_EQ(loaded->inverse555[kKey555], 200);
  EXPECT_EQ(loaded->inverse565[kKey565], 200);
  // The stored tables are patched at the key cells to the value the loader is expected to write
  // there, so the whole tables can then be compared byte for byte.
  stored->inverse555[kKey555] = 200;
  stored->inverse565[kKey565] = 200;
  EXPECT_EQ(std::memcmp(loaded->inverse555, stored->inverse555, kInverse555Size), 0);
  EXPECT_EQ(std::memcmp(loaded->inverse565, stored->inverse565, kInverse565Size), 0);
}

TEST_F(LoadColorMapTest, KeyEntryGoesBehindTheEntriesWhenThereIsRoom) {
  struct Case {
    const char* name;
    int first;
    int count;
    bool storedWithKey;  // the stored map's last entry is the key already
    int expectedCount;
    int keyEntry;  // -1: no key added, the key cells stay as stored
  };
  // The key is appended at first + count while that stays below 256, e.g. 0 + 200 gives entry 200
  // and 10 + 236 gives 246. When first + count is 256 (Full, EndsAt255) no entry is added. A map
  // already ending in the key still gets one more at 201, and an empty map gets the key alone at
  // entry 0.
  const Case cases[] = {
      {"Count200", 0, 200, false, 201, 200},    {"Full", 0, 256, false, 256, -1},
      {"Reserved", 10, 236, false, 237, 246},   {"EndsAt255", 10, 246, false, 246, -1},
      {"KeyedAlready", 0, 201, true, 202, 201}, {"Empty", 0, 0, false, 1, 0},
  };
  std::vector<PackEntry> entries;
  std::vector<MapPtr> stored;
  for (const Case& c : cases) {
    MapPtr map = SmoothMap(c.count, c.first);
    // The key colour goes into the last stored entry and the inverse tables are rebuilt, so the
    // stored tables agree with it.
    if (c.storedWithKey) {
      std::memcpy(map->colors[c.first + c.count - 1], kColorKeyRgb, 3);
      map->BuildInverseTables();
    }
    entries.emplace_back(c.name, ChunkOf(*map, 1));
    stored.push_back(std::move(map));
  }
  OpenPackOf(entries);

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    MapPtr loaded(LoadColorMap(c.name));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->first, c.first);
    EXPECT_EQ(loaded->count, c.expectedCount);
    if (c.keyEntry >= 0) {
      EXPECT_TRUE(IsKey(*loaded, c.keyEntry));
      EXPECT_EQ(loaded->inverse555[kKey555], c.keyEntry);
      EXPECT_EQ(loaded->inverse565[kKey565], c.keyEntry);
    } else {
      // With no room for a key entry, the key cells of both inverse tables stay exactly as they
      // were stored.
      EXPECT_EQ(loaded->inverse555[kKey555], stored[i]->inverse555[kKey555]);
      EXPECT_EQ(loaded->inverse565[kKey565], stored[i]->inverse565[kKey565]);
    }
    if (c.storedWithKey) {
      EXPECT_TRUE(IsKey(*loaded, c.first + c.count - 1));
    }
  }
}

TEST_F(LoadColorMapTest, LoadsOfOneEntryShareAMapUntilItsLastRelease) {
  MapPtr stored = SmoothMap(100);
  OpenPackOf({{"Palette", ChunkOf(*stored, 1)}, {"Other", ChunkOf(*stored, 0)}});
  ResourceEntry& entry = EntryNamed("Palette");

  ColorMapLoadReport report;
  ColorMap* first = LoadColorMap("Palette", &report);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(report.status, ColorMapLoadStatus::kLoaded);
  EXPECT_EQ(first->GetRefCount(), 1u);
  // While a map is alive the entry points at it; a second load of the same entry returns that
  // pointer with status kShared and one more reference.
  EXPECT_EQ(entry.cachedObject, first);

  ColorMap* second = LoadColorMap("palette", &report);
  EXPECT_EQ(second, first);
  EXPECT_EQ(report.status, ColorMapLoadStatus::kShared);
  EXPECT_EQ(first->GetRefCount(), 2u);

  // Another entry has a map of its own.
  MapPtr other(LoadColorMap("Other"));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other.get(), first);

  // After the first release one reference is left and the entry still points at the map; after the
  // last it is cleared. The next load then reads the chunk afresh: kLoaded, one reference, and
  // count 101 (100 entries plus the key).
  first->Release();
  EXPECT_EQ(entry.cachedObject, second);
  second->Release();
  EXPECT_EQ(entry.cachedObject, nullptr);
  EXPECT_EQ(EntryNamed("Other").cachedObject, other.get());

  MapPtr third(LoadColorMap("PALETTE", &report));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(report.status, ColorMapLoadStatus::kLoaded);
  EXPECT_EQ(third->GetRefCount(), 1u);
  EXPECT_EQ(entry.cachedObject, third.get());
  EXPECT_EQ(third->count, 101);
}

TEST_F(LoadColorMapTest, ChunkThatDoesNotReadCompletelyGivesNoMap) {
  MapPtr stored = SmoothMap(100);
  const std::vector<std::uint8_t> good = ChunkOf(*stored, 1);
  std::vector<std::uint8_t> pastEntry255 = good;
  // The chunk's first field is the first entry; 200 + 100 entries runs past entry 255, so the
  // chunk is refused as kBadEntryRange.
  StoreLE32(&pastEntry255[0], 200);  // 200 + 100 entries
  const std::vector<std::uint8_t> cut(good.begin(), good.end() - 10);
  const auto shortBy = [](const std::vector<std::uint8_t>& data, std::uint32_t bytes) {
    return static_cast<std::uint32_t>(data.size()) - bytes;
  };
  // The cut chunk comes last: its entry ends where the pack ends.
  OpenPackOf(
      {{"PastEntry255", pastEntry255}, {"RunsPastItsEntry", good, shortBy(good, 1)}, {"Cut", cut}});

  struct Case {
    const char* name;
    ColorMapLoadStatus status;
    PaletteChunkStatus chunkStatus;
  };
  const Case cases[] = {
      {"PastEntry255", ColorMapLoadStatus::kIncompleteChunk, PaletteChunkStatus::kBadEntryRange},
      {"RunsPastItsEntry", ColorMapLoadStatus::kChunkPastEntry, PaletteChunkStatus::kComplete},
      {"Cut", ColorMapLoadStatus::kIncompleteChunk, PaletteChunkStatus::kShortRead},
      {"Missing", ColorMapLoadStatus::kNoSuchEntry, PaletteChunkStatus::kComplete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the total of object bytes before and after each failed load shows that any map
    // allocated part way through is freed.
    const std::int32_t bytesBefore = BaseObject::GetTotalBytes();
    ColorMapLoadReport report;
    EXPECT_EQ(LoadColorMap(c.name, &report), nullptr);
    EXPECT_EQ(report.status, c.status);
    EXPECT_EQ(report.chunkStatus, c.chunkStatus);
    // The half-read map is gone and nothing points at it.
    EXPECT_EQ(BaseObject::GetTotalBytes(), bytesBefore);
    // Missing has no entry at all, so the cached pointer is checked only for the three that exist.
    if (ResourceEntry* entry = GlobalResourceArchive().FindEntry(c.name, false)) {
      EXPECT_EQ(entry->cachedObject, nullptr);
    }
  }
}

TEST_F(LoadColorMapTest, LooseFileHoldsARawChunk) {
  MapPtr stored = SmoothMap(236, 10);
  const std::string path = dir_ / "sky.pal";
  // Written with ChunkOf(..., 0) rather than the 1 used for the packed chunks above, the raw form
  // the test name refers to.
  test::WriteFile(path, ChunkOf(*stored, 0));
  ASSERT_EQ(GlobalResourceArchive().AddFile("SkyPalette", path.c_str()), 1);

  MapPtr loaded(LoadColorMap("skypalette"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->first, 10);
  // 236 stored entries from 10 plus the key at entry 246 give 237.
  EXPECT_EQ(loaded->count, 237);
  EXPECT_EQ(std::memcmp(loaded->colors[10], stored->colors[10], 236 * 3), 0);
}

TEST_F(LoadColorMapTest, EntryHoldingAnotherKindOfObjectGivesNoMap) {
  MapPtr stored = SmoothMap(10);
  OpenPackOf({{"Palette", ChunkOf(*stored, 1)}});
  struct Other : BaseObject {};
  Other* other = new Other;
  // The entry is made to hold an object that is not a ColorMap before any load.
  EntryNamed("Palette").SetCachedObject(other);

  ColorMapLoadReport report;
  EXPECT_EQ(LoadColorMap("Palette", &report), nullptr);
  EXPECT_EQ(report.status, ColorMapLoadStatus::kCachedNotAColorMap);
  // The load takes no reference on the foreign object; the test then clears the entry before
  // dropping its own reference.
  EXPECT_EQ(other->GetRefCount(), 1u);
  EntryNamed("Palette").SetCachedObject(nullptr);
  other->Release();
}

}  // namespace
}  // namespace panomix
