/*
 * Tests ResourceArchive, which loads named entries from pack files and loose files and keeps one
 * slot per entry name. The helpers build pack bytes in memory: four magic bytes and a
 * little-endian record count, then records made of a zero-padded name and a little-endian offset
 * and size, then data. The tests open these packs and check lookups, which ignore letter case, and
 * stream seeking. They also check that a later pack overrides an existing slot, that bad headers
 * are refused, that ClosePack respects extra references, and that failed array growth leaves the
 * archive unchanged. Open file descriptors are counted to show that refused or closed files do not
 * stay open.
 */
#include "archive/ResourceArchive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::CurrentDirectoryGuard;
using test::TempDir;
using test::WriteFile;

// One pack record to write. Records built as {"a"} get offset and size 0.
struct Record {
  std::string name;  // up to 32 bytes are stored; the rest of the field is 0
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// Least significant byte first; for example, 0x04030201 becomes 01 02 03 04.
void AppendLE32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Copies exactly four magic bytes. For "RES" the fourth is the literal's terminating zero, while
// "RESX" gives 'X'. Casting the count keeps its bit pattern, so -1 is written as FF FF FF FF.
std::vector<std::uint8_t> Header(const char magic[4], std::int32_t count) {
  std::vector<std::uint8_t> bytes(magic, magic + 4);
  AppendLE32(bytes, static_cast<std::uint32_t>(count));
  return bytes;
}

// A pack with the given records followed by `data`.
std::vector<std::uint8_t> Pack(const std::vector<Record>& records, std::string_view data = "") {
  std::vector<std::uint8_t> bytes = Header("RES", static_cast<std::int32_t>(records.size()));
  for (const Record& record : records) {
    // The name field is zero-filled, and longer names are cut to kEntryNameSize. A name of exactly
    // that length leaves the field with no zero byte.
    std::uint8_t name[kEntryNameSize] = {};
    std::memcpy(name, record.name.data(), std::min(record.name.size(), kEntryNameSize));
    bytes.insert(bytes.end(), name, name + kEntryNameSize);
    AppendLE32(bytes, record.offset);
    AppendLE32(bytes, record.size);
  }
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// Offset of the first data byte after the given number of records. It must match what Pack writes,
// or offsets into the data miss.
std::size_t DataStart(std::size_t recordCount) {
  return kPackHeaderSize + recordCount * kPackRecordSize;
}

// Counts this process's open descriptors (Linux /proc). The directory handle the iterator holds is
// counted in every call alike, so only differences between calls are compared.
int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Reads up to size bytes from the stream's current position and shrinks the result to what fread
// returned. For example, asking for 100 bytes of the 14-byte loose file gives 14 characters.
std::string ReadAt(std::FILE* stream, std::size_t size) {
  std::string bytes(size, '\0');
  bytes.resize(std::fread(bytes.data(), 1, size, stream));
  return bytes;
}

// Lists the names of the entries in slot order, so a test can see slots and overrides.
std::vector<std::string> SlotNames(const ResourceArchive& archive) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < archive.EntryCount(); ++i) {
    names.emplace_back(archive.EntryAt(i)->Name());
  }
  return names;
}

// A concrete BaseObject that can be stored as an entry's cached object.
struct Counted : BaseObject {};

// Each test gets a fresh temporary folder and an empty archive.
class ResourceArchiveTest : public ::testing::Test {
 protected:
  std::string WritePack(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir_ / name;
    WriteFile(path, bytes);
    return path;
  }

  TempDir dir_;
  ResourceArchive archive_;
};

// A path that cannot be opened still returns 1 but sets kPathNotOpened. It adds no entry or file
// and leaves no descriptor behind; a null pack path is also answered with 1.
TEST_F(ResourceArchiveTest, PathThatCannotBeOpenedIsAcceptedWithNothingAdded) {
  const int descriptors = OpenDescriptorCount();
  EXPECT_EQ(archive_.OpenPack((dir_ / "missing.res").c_str()), 1);
  EXPECT_EQ(archive_.LastStatus(), ArchiveStatus::kPathNotOpened);
  EXPECT_EQ(archive_.AddFile("loose", (dir_ / "missing.bin").c_str()), 1);
  EXPECT_EQ(archive_.LastStatus(), ArchiveStatus::kPathNotOpened);
  EXPECT_EQ(archive_.OpenPack(nullptr), 1);
  EXPECT_EQ(archive_.EntryCount(), 0);
  EXPECT_EQ(archive_.FileCount(), 0);
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST_F(ResourceArchiveTest, FindsEntriesIgnoringLetterCaseAndSeeksToTheirData) {
  const std::string data = "first-data|second";
  // Data layout: "first-data" starts at start and is 10 bytes long. "second" starts at start+11,
  // which skips the 10 bytes and the '|'.
  const std::size_t start = DataStart(2);
  const std::string path =
      WritePack("a.res", Pack({{"Palette", static_cast<std::uint32_t>(start), 10},
                               {"Sky[1]", static_cast<std::uint32_t>(start + 11), 6}},
                              data));
  ASSERT_EQ(archive_.OpenPack(path.c_str()), 1);
  EXPECT_EQ(archive_.LastStatus(), ArchiveStatus::kOk);
  ASSERT_EQ(archive_.EntryCount(), 2);
  ASSERT_EQ(archive_.FileCount(), 1);

  ResourceEntry* palette = archive_.FindEntry("pALETTE", true);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->Name(), "Palette");
  EXPECT_EQ(palette->dataOffset, start);
  EXPECT_EQ(palette->dataSize, 10u);
  EXPECT_EQ(palette->packStream, archive_.FileAt(0));
  EXPECT_EQ(palette->GetRefCount(), 1u);
  EXPECT_EQ(palette->cachedObject, nullptr);
  // With the seek flag the stream is at dataOffset, so reading dataSize bytes gives exactly the
  // entry's data.
  EXPECT_EQ(ReadAt(palette->packStream, palette->dataSize), "first-data");

  // Without the seek flag the stream stays where it is.
  ResourceEntry* sky = archive_.FindEntry("SKY[1]", false);
  ASSERT_NE(sky, nullptr);
  // Both entries share one stream, which sits after the 10 bytes just read, so the next byte is
  // '|'.
  EXPECT_EQ(ReadAt(sky->packStream, 1), "|");
  ASSERT_EQ(archive_.FindEntry("sky[1]", true), sky);
  EXPECT_EQ(ReadAt(sky->packStream, sky->dataSize), "second");

  // Only A-Z fold: '{' is '[' + 32 but a different character.
  EXPECT_EQ(archive_.FindEntry("Sky{1]", false), nullptr);
  // Names must match in full: neither a prefix nor a longer name is found.
  EXPECT_EQ(archive_.FindEntry("Palett", false), nullptr);
  EXPECT_EQ(archive_.FindEntry("Palettes", false), nullptr);
  EXPECT_EQ(archive_.FindEntry(nullptr, false), nullptr);
}

TEST_F(ResourceArchiveTest, RecordFieldsAreLittleEndian) {
  // Offset and size have four different bytes each, so a wrong byte order would read back as
  // different values.
  const std::string path = WritePack("a.res", Pack({{"x", 0x04030201u, 0xF0E0D0C0u}}));
  ASSERT_EQ(archive_.OpenPack(path.c_str()), 1);
  ResourceEntry* entry = archive_.FindEntry("x", false);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->dataOffset, 0x04030201u);
  EXPECT_EQ(entry->dataSize, 0xF0E0D0C0u);
}

// One header case: the bytes to open, the expected return value of OpenPack, and the expected
// status.
struct RefusalCase {
  const char* label;
  std::vector<std::uint8_t> bytes;
  int result;
  ArchiveStatus status;
};

// count must not be larger than the vector's size.
std::vector<std::uint8_t> WithoutLastBytes(std::vector<std::uint8_t> bytes, std::size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

// The magic is compared ignoring letter case, but its fourth byte must be zero. A negative count
// is refused before any record is read, and a count whose records would run past the end of the
// file is refused even at INT32_MAX. Records that end exactly at the end of the file are accepted.
std::vector<RefusalCase> HeaderCases() {
  return {
      {"lower case magic", Header("res", 0), 1, ArchiveStatus::kOk},
      {"mixed case magic", Header("rEs", 0), 1, ArchiveStatus::kOk},
      {"fourth magic byte not 0", Header("RESX", 0), 0, ArchiveStatus::kNotAPack},
      {"other magic", Header("RIF", 0), 0, ArchiveStatus::kNotAPack},
      {"empty file", {}, 0, ArchiveStatus::kShortHeader},
      {"header cut short", WithoutLastBytes(Header("RES", 0), 1), 0, ArchiveStatus::kShortHeader},
      {"negative count", Header("RES", -1), 0, ArchiveStatus::kNegativeCount},
      {"lowest count", Header("RES", INT32_MIN), 0, ArchiveStatus::kNegativeCount},
      {"count beyond the records", Header("RES", 1), 0, ArchiveStatus::kRecordsPastEnd},
      {"huge count", Header("RES", INT32_MAX), 0, ArchiveStatus::kRecordsPastEnd},
      {"last record cut short", WithoutLastBytes(Pack({{"a"}, {"b"}}), 1), 0,
       ArchiveStatus::kRecordsPastEnd},
      {"records end at the end of the file", Pack({{"a"}, {"b"}}), 1, ArchiveStatus::kOk},
  };
}

// A refused pack leaves what was there before untouched and its file closed.
TEST_F(ResourceArchiveTest, HeaderChecks) {
  // The earlier pack holds Palette at offset 8, whose state is checked after each refused case.
  const std::string first = WritePack("first.res", Pack({{"Palette", 8, 1}}));
  for (const RefusalCase& c : HeaderCases()) {
    SCOPED_TRACE(c.label);
    // Emptied before every case, so each one starts from this single pack.
    archive_.TearDown();
    ASSERT_EQ(archive_.OpenPack(first.c_str()), 1);
    ResourceEntry* palette = archive_.FindEntry("Palette", false);
    // Counted after the first pack is open, so a refused case must also close the file it opened.
    const int descriptors = OpenDescriptorCount();

    const std::string path = WritePack("case.res", c.bytes);
    EXPECT_EQ(archive_.OpenPack(path.c_str()), c.result);
    EXPECT_EQ(archive_.LastStatus(), c.status);
    if (c.result == 0) {
      EXPECT_EQ(OpenDescriptorCount(), descriptors);
      EXPECT_EQ(archive_.FileCount(), 1);
      EXPECT_EQ(SlotNames(archive_), std::vector<std::string>{"Palette"});
      EXPECT_EQ(archive_.FindEntry("Palette", false), palette);
      EXPECT_EQ(palette->packStream, archive_.FileAt(0));
      EXPECT_EQ(palette->dataOffset, 8u);
    } else {
      // An accepted pack is kept as a file even when it has no records.
      EXPECT_EQ(archive_.FileCount(), 2);
    }
  }
}

// With no zero byte in the 32-byte field, the name is the first 31 bytes and entryName still ends
// with a zero at index 31.
TEST_F(ResourceArchiveTest, NameFieldWithoutZeroByteIsItsFirst31Characters) {
  const std::string full32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  ASSERT_EQ(full32.size(), kEntryNameSize);
  const std::string first31 = full32.substr(0, kMaxEntryNameLength);

  const std::string a = WritePack("a.res", Pack({{full32, 100, 1}}));
  ASSERT_EQ(archive_.OpenPack(a.c_str()), 1);
  ResourceEntry* entry = archive_.FindEntry(first31.c_str(), false);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Name(), first31);
  EXPECT_EQ(entry->entryName[kMaxEntryNameLength], '\0');
  EXPECT_EQ(archive_.FindEntry(full32.c_str(), false), nullptr);

  // A later record that differs only in the 32nd byte has the same name.
  const std::string b = WritePack("b.res", Pack({{first31 + "9", 200, 2}}));
  // The second pack's record overrides the same entry, which now has offset 200, and no new slot
  // is added.
  ASSERT_EQ(archive_.OpenPack(b.c_str()), 1);
  EXPECT_EQ(archive_.EntryCount(), 1);
  EXPECT_EQ(archive_.FindEntry(first31.c_str(), false), entry);
  EXPECT_EQ(entry->dataOffset, 200u);
}

// Palette gets a cached object and an extra reference before pack b overrides it.
TEST_F(ResourceArchiveTest, LaterPackOverridesInTheFirstSlotWithItsOwnData) {
  const std::string a = WritePack("a.res", Pack({{"Sky", 1, 1}, {"Palette", 2, 2}}));
  const std::string b =
      WritePack("b.res", Pack({{"Ground", 3, 3}, {"PALETTE", 4, 4}, {"Sun", 5, 5}}));
  ASSERT_EQ(archive_.OpenPack(a.c_str()), 1);
  ResourceEntry* palette = archive_.FindEntry("palette", false);
  ASSERT_NE(palette, nullptr);
  Counted* cached = new Counted;
  palette->SetCachedObject(cached);
  palette->AddRef();

  ASSERT_EQ(archive_.OpenPack(b.c_str()), 1);
  std::FILE* secondPack = archive_.FileAt(1);
  // The override stays in slot 1 but takes b's spelling. New names from b are added after, in b's
  // record order.
  EXPECT_EQ(SlotNames(archive_), (std::vector<std::string>{"Sky", "PALETTE", "Ground", "Sun"}));
  EXPECT_EQ(archive_.FindEntry("palette", false), palette);
  EXPECT_EQ(palette->dataOffset, 4u);
  EXPECT_EQ(palette->dataSize, 4u);
  EXPECT_EQ(palette->packStream, secondPack);
  // Cached object and reference count survive the override: 2 is the starting 1 plus the AddRef
  // above.
  EXPECT_EQ(palette->cachedObject, cached);
  EXPECT_EQ(palette->GetRefCount(), 2u);
  EXPECT_NE(archive_.FindEntry("sky", false)->packStream, secondPack);
  // Drops the extra reference and detaches the object before Counted releases its own.
  palette->Release();
  palette->SetCachedObject(nullptr);
  cached->Release();
}

// Duplicate names within one pack both get slots. Lookup returns the first, which has offset 1.
TEST_F(ResourceArchiveTest, SameNameTwiceInOnePackGivesTwoEntries) {
  const std::string a = WritePack("a.res", Pack({{"Palette", 1, 1}, {"palette", 2, 2}}));
  ASSERT_EQ(archive_.OpenPack(a.c_str()), 1);
  EXPECT_EQ(SlotNames(archive_), (std::vector<std::string>{"Palette", "palette"}));
  EXPECT_EQ(archive_.FindEntry("PALETTE", false)->dataOffset, 1u);

  // A later pack overrides only the first of them.
  const std::string b = WritePack("b.res", Pack({{"Palette", 3, 3}}));
  ASSERT_EQ(archive_.OpenPack(b.c_str()), 1);
  EXPECT_EQ(archive_.EntryCount(), 2);
  // Only slot 0 takes b's offset 3; slot 1 keeps its offset 2.
  EXPECT_EQ(archive_.EntryAt(0)->dataOffset, 3u);
  EXPECT_EQ(archive_.EntryAt(1)->dataOffset, 2u);
}

// A loose file becomes an entry with offset 0 and size 0 whose stream is the file itself. Naming
// an existing entry overrides that entry in its slot.
TEST_F(ResourceArchiveTest, AddFileAddsOrOverridesWithTheLooseFile) {
  WriteFile(dir_ / "loose.bin", "loose contents");
  const std::string a = WritePack("a.res", Pack({{"Palette", 40, 4}}));
  ASSERT_EQ(archive_.OpenPack(a.c_str()), 1);

  ASSERT_EQ(archive_.AddFile("Extra", (dir_ / "loose.bin").c_str()), 1);
  EXPECT_EQ(archive_.LastStatus(), ArchiveStatus::kOk);
  ResourceEntry* extra = archive_.FindEntry("extra", true);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->dataOffset, 0u);
  EXPECT_EQ(extra->dataSize, 0u);
  EXPECT_EQ(ReadAt(extra->packStream, 100), "loose contents");

  ResourceEntry* palette = archive_.FindEntry("Palette", false);
  ASSERT_EQ(archive_.AddFile("PALETTE", (dir_ / "loose.bin").c_str()), 1);
  EXPECT_EQ(SlotNames(archive_), (std::vector<std::string>{"PALETTE", "Extra"}));
  EXPECT_EQ(archive_.EntryAt(0), palette);
  EXPECT_EQ(palette->dataOffset, 0u);
  EXPECT_EQ(palette->dataSize, 0u);
  // Each AddFile opens its own stream, so the files are a.res, loose.bin, and loose.bin again at
  // index 2.
  EXPECT_EQ(palette->packStream, archive_.FileAt(2));
  EXPECT_EQ(archive_.FileCount(), 3);
}

// With a null path the name itself is opened, relative to the current folder the guard restores
// afterwards.
TEST_F(ResourceArchiveTest, AddFileWithoutPathOpensTheName) {
  CurrentDirectoryGuard guard;
  ASSERT_TRUE(SetCurrentDirectory(dir_.Path()));
  WriteFile(dir_ / "colors.pal", "pal");
  ASSERT_EQ(archive_.AddFile("colors.pal", nullptr), 1);
  ResourceEntry* entry = archive_.FindEntry("COLORS.PAL", true);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(ReadAt(entry->packStream, 10), "pal");
}

TEST_F(ResourceArchiveTest, AddFileNameLimitsAndLongPaths) {
  // Paths are not cut: a file deep below folders with long names is found.
  std::string folder = dir_.Path();
  // Four nested folders of 60-character names make a path over 240 characters.
  for (int i = 0; i < 4; ++i) {
    folder += "/" + std::string(60, static_cast<char>('a' + i));
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  }
  const std::string path = folder + "/data.bin";
  ASSERT_GT(path.size(), 200u);
  WriteFile(path, "deep");

  const std::string name31(kMaxEntryNameLength, 'n');
  ASSERT_EQ(archive_.AddFile(name31.c_str(), path.c_str()), 1);
  ResourceEntry* entry = archive_.FindEntry(name31.c_str(), true);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(ReadAt(entry->packStream, 10), "deep");

  // The refused calls below must not open the file at all.
  const int descriptors = OpenDescriptorCount();
  const std::string name32 = name31 + "x";
  // 31 characters is the longest accepted name; a 32nd character is refused with kNameTooLong, and
  // a null name with kNoName.
  EXPECT_EQ(archive_.AddFile(name32.c_str(), path.c_str()), 0);
  EXPECT_EQ(archive_.LastStatus(), ArchiveStatus::kNameTooLong);
  EXPECT_EQ(archive_.AddFile(nullptr, path.c_str()), 0);
  EXPECT_EQ(archive_.LastStatus(), ArchiveStatus::kNoName);
  EXPECT_EQ(archive_.EntryCount(), 1);
  EXPECT_EQ(archive_.FileCount(), 1);
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

// The second pack overrides an entry of the first, so its entries are spread out:
// Sky(a) palette(b) Sun(a) Ground(b), and a third pack comes after them: Moon(c).
TEST_F(ResourceArchiveTest, ClosePackWaitsForExtraReferencesThenClosesAndReleases) {
  const std::string a = WritePack("a.res", Pack({{"Sky", 1, 1}, {"Palette", 2, 2}, {"Sun", 3, 3}}));
  const std::string b = WritePack("b.res", Pack({{"palette", 4, 4}, {"Ground", 5, 5}}));
  // Taken before any pack opens, so it can be compared after every entry is freed.
  const std::int32_t bytesBefore = BaseObject::GetTotalBytes();
  ASSERT_EQ(archive_.OpenPack(a.c_str()), 1);
  ASSERT_EQ(archive_.OpenPack(b.c_str()), 1);
  ASSERT_EQ(archive_.OpenPack(WritePack("c.res", Pack({{"Moon", 6, 6}})).c_str()), 1);
  std::FILE* first = archive_.FileAt(0);
  std::FILE* second = archive_.FileAt(1);
  std::FILE* third = archive_.FileAt(2);
  ResourceEntry* palette = archive_.FindEntry("Palette", false);
  ASSERT_EQ(palette->packStream, second);
  // The extra reference makes palette's count 2, which blocks closing pack b.
  palette->AddRef();
  const int descriptors = OpenDescriptorCount();

  // Refused with kEntryInUse: files, slots and descriptors all stay as they were.
  EXPECT_EQ(archive_.ClosePack(second), 0);
  EXPECT_EQ(archive_.LastStatus(), ArchiveStatus::kEntryInUse);
  EXPECT_EQ(archive_.FileCount(), 3);
  EXPECT_EQ(SlotNames(archive_),
            (std::vector<std::string>{"Sky", "palette", "Sun", "Ground", "Moon"}));
  EXPECT_EQ(OpenDescriptorCount(), descriptors);

  // Release returns the remaining count, 1, after which the close goes through.
  EXPECT_EQ(palette->Release(), 1u);
  EXPECT_EQ(archive_.ClosePack(second), 1);
  EXPECT_EQ(archive_.LastStatus(), ArchiveStatus::kOk);
  EXPECT_EQ(OpenDescriptorCount(), descriptors - 1);
  // A closed file's slot takes the last file; a released entry's slot takes the last
  // entry, which may belong to the same file.
  EXPECT_EQ(archive_.FileCount(), 2);
  EXPECT_EQ(archive_.FileAt(0), first);
  EXPECT_EQ(archive_.FileAt(1), third);
  // Starting from Sky palette Sun Ground Moon, palette's slot takes Moon and Ground is dropped
  // from the end, which leaves Sky Moon Sun.
  EXPECT_EQ(SlotNames(archive_), (std::vector<std::string>{"Sky", "Moon", "Sun"}));
  EXPECT_EQ(archive_.FindEntry("Palette", false), nullptr);
  EXPECT_EQ(archive_.FindEntry("Sun", false)->packStream, first);

  EXPECT_EQ(archive_.ClosePack(first), 1);
  EXPECT_EQ(archive_.ClosePack(third), 1);
  EXPECT_EQ(archive_.EntryCount(), 0);
  EXPECT_EQ(archive_.FileCount(), 0);
  EXPECT_EQ(OpenDescriptorCount(), descriptors - 3);
  // Back to the starting byte total: the released entries were freed.
  EXPECT_EQ(BaseObject::GetTotalBytes(), bytesBefore);
}

// Pack a has no slot left of its own, so ClosePack returns 1 with kFileNotInUse and the file stays
// open. Only TearDown closes it.
TEST_F(ResourceArchiveTest, ClosePackOfFullyOverriddenPackKeepsItOpenUntilTearDown) {
  const std::string a = WritePack("a.res", Pack({{"Palette", 1, 1}}));
  const std::string b = WritePack("b.res", Pack({{"palette", 2, 2}}));
  const int descriptorsBefore = OpenDescriptorCount();
  ASSERT_EQ(archive_.OpenPack(a.c_str()), 1);
  ASSERT_EQ(archive_.OpenPack(b.c_str()), 1);
  std::FILE* first = archive_.FileAt(0);

  EXPECT_EQ(archive_.ClosePack(first), 1);
  EXPECT_EQ(archive_.LastStatus(), ArchiveStatus::kFileNotInUse);
  EXPECT_EQ(archive_.FileCount(), 2);
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore + 2);
  EXPECT_NE(archive_.FindEntry("PALETTE", false), nullptr);

  archive_.TearDown();
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
  EXPECT_EQ(archive_.EntryCount(), 0);
  EXPECT_EQ(archive_.FileCount(), 0);
  EXPECT_EQ(archive_.FindEntry("palette", false), nullptr);
}

// The lookup matches only an entry whose cachedObject is this pointer right now.
TEST_F(ResourceArchiveTest, FindEntryByObjectOnlyWhileTheEntryPointsAtIt) {
  const std::string data = "0123456789";
  const std::string a = WritePack(
      "a.res",
      Pack({{"Sky", 0, 1}, {"Palette", static_cast<std::uint32_t>(DataStart(2) + 4), 3}}, data));
  ASSERT_EQ(archive_.OpenPack(a.c_str()), 1);
  Counted* object = new Counted;
  EXPECT_EQ(archive_.FindEntryByObject(object, false), nullptr);

  ResourceEntry* palette = archive_.FindEntry("Palette", false);
  palette->SetCachedObject(object);
  EXPECT_EQ(archive_.FindEntryByObject(object, true), palette);
  // With the seek flag the stream moves to DataStart(2)+4, the '4' in "0123456789", and the 3
  // bytes there are "456".
  EXPECT_EQ(ReadAt(palette->packStream, palette->dataSize), "456");

  palette->SetCachedObject(nullptr);
  EXPECT_EQ(archive_.FindEntryByObject(object, false), nullptr);
  // Entries without a cached object do not answer a lookup of null.
  EXPECT_EQ(archive_.FindEntryByObject(nullptr, false), nullptr);
  object->Release();
}

// Fails every growth of an array from the given call on (counting from 1).
struct FailingGrowth {
  static inline int calls = 0;
  static inline int failFrom = 0;
  // Counts every call. From call failFrom on, it returns null without touching the block; failFrom
  // 0 never fails.
  static void* Reallocate(void* block, std::size_t size) {
    ++calls;
    if (failFrom != 0 && calls >= failFrom) return nullptr;
    return std::realloc(block, size);
  }
};

TEST(ResourceArchiveGrowthTest, FailedGrowthRefusesAndKeepsTheArchiveAsItWas) {
  TempDir dir;
  const std::string a = dir / "a.res";
  const std::string b = dir / "b.res";
  WriteFile(a, Pack({{"Palette", 1, 1}}));
  WriteFile(b, Pack({{"PALETTE", 2, 2}, {"Sky", 3, 3}}));
  WriteFile(dir / "loose.bin", "x");

  // First growth when the entries array grows, second when the files array does.
  for (int failing : {1, 2}) {
    SCOPED_TRACE(failing);
    const int descriptors = OpenDescriptorCount();
    // The archive grows its arrays through the given function.
    ResourceArchive archive(&FailingGrowth::Reallocate);
    // The counters are static and persist between loop rounds, so they are reset before each
    // round.
    FailingGrowth::failFrom = 0;
    ASSERT_EQ(archive.OpenPack(a.c_str()), 1);
    ResourceEntry* palette = archive.FindEntry("Palette", false);
    std::FILE* first = archive.FileAt(0);
    // The first pack filled the files array's first slots; make the second pack need
    // a new files slot too.
    for (int i = 0; i < 7; ++i)
      ASSERT_EQ(archive.AddFile("Extra", (dir / "loose.bin").c_str()), 1);
    ASSERT_EQ(archive.FileCount(), archive.FileCapacity());

    // Counting restarts here, so failFrom counts only the growth calls made while opening b.
    FailingGrowth::calls = 0;
    FailingGrowth::failFrom = failing;
    EXPECT_EQ(archive.OpenPack(b.c_str()), 0);
    EXPECT_EQ(archive.LastStatus(), ArchiveStatus::kOutOfMemory);
    EXPECT_EQ(archive.FileCount(), 8);
    EXPECT_EQ(SlotNames(archive), (std::vector<std::string>{"Palette", "Extra"}));
    // b's PALETTE record was not applied: the entry keeps a's stream and offset.
    EXPECT_EQ(palette->packStream, first);
    EXPECT_EQ(palette->dataOffset, 1u);
    EXPECT_EQ(archive.FindEntry("Sky", false), nullptr);
    // Growth still fails, so AddFile is refused with kOutOfMemory as well.
    EXPECT_EQ(archive.AddFile("Loose", (dir / "loose.bin").c_str()), 0);
    EXPECT_EQ(archive.LastStatus(), ArchiveStatus::kOutOfMemory);

    // Once memory is there again the same pack goes in.
    FailingGrowth::failFrom = 0;
    EXPECT_EQ(archive.OpenPack(b.c_str()), 1);
    EXPECT_EQ(SlotNames(archive), (std::vector<std::string>{"PALETTE", "Extra", "Sky"}));
    archive.TearDown();
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
  }
}

// GlobalResourceArchive returns the same object on every call. TearDown empties it so later tests
// see no entries or files.
TEST(GlobalResourceArchiveTest, OneArchiveThatTestsCanEmpty) {
  TempDir dir;
  WriteFile(dir / "a.res", Pack({{"Palette", 1, 1}}));
  ResourceArchive& archive = GlobalResourceArchive();
  EXPECT_EQ(&archive, &GlobalResourceArchive());
  ASSERT_EQ(archive.OpenPack((dir / "a.res").c_str()), 1);
  EXPECT_NE(GlobalResourceArchive().FindEntry("palette", false), nullptr);
  archive.TearDown();
  EXPECT_EQ(archive.EntryCount(), 0);
  EXPECT_EQ(archive.FileCount(), 0);
}

}  // namespace
}  // namespace panomix
