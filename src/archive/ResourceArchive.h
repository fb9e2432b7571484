#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "archive/ResourceEntry.h"
#include "foundation/BaseObject.h"

namespace panomix {

// Pack file layout: "RES" and a 0 byte (letters in any case), the signed 32-bit record
// count, then one 40-byte record per entry: name field, data offset, data size.
inline constexpr std::size_t kPackHeaderSize = 8;
inline constexpr std::size_t kPackRecordSize = kEntryNameSize + 8;

// What the last OpenPack, AddFile or ClosePack did, and why it refused when it did.
enum class ArchiveStatus {
  kOk,
  kPathNotOpened,   // accepted (1): the path could not be opened, nothing was added
  kShortHeader,     // refused: fewer than the 8 header bytes
  kNotAPack,        // refused: the magic is not "RES" and a 0 byte
  kNegativeCount,   // refused: the record count is below 0
  kUnknownLength,   // refused: the file's length could not be found to check the records
  kRecordsPastEnd,  // refused: the records would reach past the end of the file
  kTooManyEntries,  // refused: the entry count would not fit its signed 32-bit field
  kOutOfMemory,     // refused: an array or an entry could not be allocated
  kNoName,          // refused: AddFile without a name
  kNameTooLong,     // refused: an AddFile name longer than kMaxEntryNameLength
  kEntryInUse,      // ClosePack refused: an entry of the file has a reference besides ours
  kFileNotInUse,    // ClosePack accepted (1): no entry uses the file, it stays open
};

// The directory of named entries from pack files and loose files. A later pack or file
// overrides an earlier entry of the same name (letter case ignored) in place, so the
// older entry object, its slot and its cached object survive with the new data. The
// archive never reads entry data; it owns the open files and one reference per entry.
//
// Refusals leave the entries and files as they were (an array may have grown). Not
// locked: one thread at a time.
class ResourceArchive {
 public:
  // Grows an array block like std::realloc; blocks it returns are given back with
  // std::free. Tests pass one that fails on demand.
  using Reallocator = void* (*)(void* block, std::size_t size);

  constexpr ResourceArchive() noexcept = default;
  explicit constexpr ResourceArchive(Reallocator reallocate) noexcept : reallocate_(reallocate) {}
  ~ResourceArchive();
  ResourceArchive(const ResourceArchive&) = delete;
  ResourceArchive& operator=(const ResourceArchive&) = delete;

  // 1 when the pack was added or the path could not be opened, 0 when refused.
  int OpenPack(const char* path);
  // OpenPack on a stream opened for binary reading, which the archive takes over: kept
  // open until ClosePack or tear-down when accepted, closed at once when refused.
  int OpenPackStream(std::FILE* stream);
  // Adds the loose file at `path` (or at `name` when path is null) as entry `name`,
  // data offset 0 and size 0. 1 when added or not openable, 0 when refused.
  int AddFile(const char* name, const char* path);
  // Closes `file` and releases its entries. 0 while one of them has another reference.
  int ClosePack(std::FILE* file);

  // The first entry of that name, letter case ignored. With `seek`, its packStream is
  // positioned at its data.
  ResourceEntry* FindEntry(const char* name, bool seek);
  // The first entry whose cachedObject is `object`; null for a null object.
  ResourceEntry* FindEntryByObject(const BaseObject* object, bool seek);

  // Closes every file and releases every entry; the archive is empty and usable again.
  void TearDown();

  ArchiveStatus LastStatus() const { return lastStatus_; }
  std::int32_t EntryCount() const { return entryCount; }
  std::int32_t FileCount() const { return fileCount; }
  std::int32_t EntryCapacity() const { return entryCapacity; }
  std::int32_t FileCapacity() const { return fileCapacity; }
  ResourceEntry* EntryAt(std::int32_t index) const { return entries[index]; }
  std::FILE* FileAt(std::int32_t index) const { return files[index]; }

 private:
  static void* ReallocateWithStd(void* block, std::size_t size);

  int Refuse(std::FILE* stream, ArchiveStatus reason);
  ArchiveStatus ReadPackHeader(std::FILE* stream, std::int32_t& count);
  ArchiveStatus ReserveEntries(std::int64_t wanted);
  ArchiveStatus ReserveFile();
  ArchiveStatus CreateEntries(std::int32_t from, std::int32_t count);
  void RecordFile(std::FILE* stream);
  void ReadRecords(std::FILE* stream, std::int32_t count);
  ResourceEntry* FindByName(std::string_view name, std::int32_t limit) const;
  std::int32_t SlotOfFile(std::FILE* file) const;
  bool FileHasEntries(std::FILE* file) const;
  bool EntryOfFileInUse(std::FILE* file) const;
  void ReleaseEntriesOf(std::FILE* file);

  std::int32_t entryCapacity = 0;
  std::int32_t fileCapacity = 0;
  std::int32_t entryCount = 0;
  std::int32_t fileCount = 0;
  std::FILE** files = nullptr;
  ResourceEntry** entries = nullptr;

  ArchiveStatus lastStatus_ = ArchiveStatus::kOk;
  Reallocator reallocate_ = &ReallocateWithStd;
};

// The program's one archive: empty at start-up, torn down when the program exits.
ResourceArchive& GlobalResourceArchive();

}  // namespace panomix
