#include "archive/ResourceArchive.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "foundation/CheckedMath.h"
#include "foundation/Endian.h"
#include "foundation/Text.h"

namespace panomix {
namespace {

constexpr char kPackMagic[4] = {'r', 'e', 's', '\0'};
// The files array grows by this many slots beyond the one it needs.
constexpr std::int32_t kFileSlotsPerGrowth = 8;
constexpr std::int64_t kMaxSlots = std::numeric_limits<std::int32_t>::max();

bool IsPackMagic(const std::uint8_t* bytes) {
  for (std::size_t i = 0; i < sizeof kPackMagic; ++i) {
    if (FoldAscii(static_cast<char>(bytes[i])) != kPackMagic[i]) return false;
  }
  return true;
}

// Grows `array` from `capacity` to `wanted` slots (wanted > capacity), new slots null.
// On failure the array and its capacity are untouched.
template <typename T>
ArchiveStatus GrowArray(T**& array, std::int32_t& capacity, std::int64_t wanted,
                        ResourceArchive::Reallocator reallocate) {
  if (wanted > kMaxSlots) return ArchiveStatus::kTooManyEntries;
  std::size_t bytes;
  if (!CheckedMul(static_cast<std::size_t>(wanted), sizeof(T*), bytes)) {
    return ArchiveStatus::kOutOfMemory;
  }
  void* grown = reallocate(array, bytes);
  if (grown == nullptr) return ArchiveStatus::kOutOfMemory;
  array = static_cast<T**>(grown);
  for (std::int64_t i = capacity; i < wanted; ++i)
    array[i] = nullptr;
  capacity = static_cast<std::int32_t>(wanted);
  return ArchiveStatus::kOk;
}

// Copies what an overriding record brings into the entry it overrides; the older entry
// keeps its slot, its references and its cached object.
void TakeRecord(const ResourceEntry& from, ResourceEntry& to) {
  std::memcpy(to.entryName, from.entryName, kEntryNameSize);
  to.dataOffset = from.dataOffset;
  to.dataSize = from.dataSize;
  to.packStream = from.packStream;
}

// Bytes that cannot be read (the file changed under us) stay 0.
void ReadRecord(std::FILE* stream, ResourceEntry& entry) {
  std::uint8_t record[kPackRecordSize] = {};
  (void)std::fread(record, 1, sizeof record, stream);
  std::memcpy(entry.entryName, record, kEntryNameSize);
  entry.entryName[kMaxEntryNameLength] = '\0';
  entry.dataOffset = LoadLE32(record + kEntryNameSize);
  entry.dataSize = LoadLE32(record + kEntryNameSize + 4);
  entry.packStream = stream;
}

void SeekToData(const ResourceEntry& entry) {
  std::fseek(entry.packStream, static_cast<long>(entry.dataOffset), SEEK_SET);
}

constinit ResourceArchive globalArchive;

}  // namespace

ResourceArchive& GlobalResourceArchive() {
  return globalArchive;
}

void* ResourceArchive::ReallocateWithStd(void* block, std::size_t size) {
  return std::realloc(block, size);
}

ResourceArchive::~ResourceArchive() {
  TearDown();
}

void ResourceArchive::TearDown() {
  for (std::int32_t i = 0; i < fileCount; ++i)
    std::fclose(files[i]);
  std::free(files);
  for (std::int32_t i = 0; i < entryCount; ++i) {
    if (entries[i] != nullptr) entries[i]->Release();
  }
  std::free(entries);
  files = nullptr;
  entries = nullptr;
  entryCapacity = fileCapacity = entryCount = fileCount = 0;
  lastStatus_ = ArchiveStatus::kOk;
}

int ResourceArchive::Refuse(std::FILE* stream, ArchiveStatus reason) {
  if (stream != nullptr) std::fclose(stream);
  lastStatus_ = reason;
  return 0;
}

int ResourceArchive::OpenPack(const char* path) {
  std::FILE* stream = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (stream == nullptr) {
    lastStatus_ = ArchiveStatus::kPathNotOpened;
    return 1;
  }
  return OpenPackStream(stream);
}

int ResourceArchive::OpenPackStream(std::FILE* stream) {
  std::int32_t count = 0;
  ArchiveStatus status = ReadPackHeader(stream, count);
  // Everything that can fail is done before the first entry changes, so a refusal
  // leaves the archive's contents as they were.
  if (status == ArchiveStatus::kOk) status = ReserveEntries(std::int64_t{entryCount} + count);
  if (status == ArchiveStatus::kOk) status = ReserveFile();
  if (status == ArchiveStatus::kOk) status = CreateEntries(entryCount, count);
  if (status != ArchiveStatus::kOk) return Refuse(stream, status);

  RecordFile(stream);
  ReadRecords(stream, count);
  lastStatus_ = ArchiveStatus::kOk;
  return 1;
}

// Reads the header and checks that all `count` records lie within the file; leaves the
// stream at the first record.
ArchiveStatus ResourceArchive::ReadPackHeader(std::FILE* stream, std::int32_t& count) {
  std::uint8_t header[kPackHeaderSize];
  if (std::fread(header, 1, sizeof header, stream) != sizeof header) {
    return ArchiveStatus::kShortHeader;
  }
  if (!IsPackMagic(header)) return ArchiveStatus::kNotAPack;
  count = static_cast<std::int32_t>(LoadLE32(header + 4));
  if (count < 0) return ArchiveStatus::kNegativeCount;

  if (std::fseek(stream, 0, SEEK_END) != 0) return ArchiveStatus::kUnknownLength;
  const long length = std::ftell(stream);
  if (length < 0 || std::fseek(stream, kPackHeaderSize, SEEK_SET) != 0) {
    return ArchiveStatus::kUnknownLength;
  }
  const std::int64_t tableEnd =
      static_cast<std::int64_t>(kPackHeaderSize) + std::int64_t{count} * kPackRecordSize;
  if (tableEnd > length) return ArchiveStatus::kRecordsPastEnd;
  return ArchiveStatus::kOk;
}

ArchiveStatus ResourceArchive::ReserveEntries(std::int64_t wanted) {
  if (wanted <= entryCapacity) return ArchiveStatus::kOk;
  return GrowArray(entries, entryCapacity, wanted, reallocate_);
}

ArchiveStatus ResourceArchive::ReserveFile() {
  if (fileCount < fileCapacity) return ArchiveStatus::kOk;
  return GrowArray(files, fileCapacity, std::int64_t{fileCount} + kFileSlotsPerGrowth, reallocate_);
}

// Fills the free slots from..from+count-1 with new entries, or leaves them all null.
ArchiveStatus ResourceArchive::CreateEntries(std::int32_t from, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    ResourceEntry* entry = new ResourceEntry;
    if (entry == nullptr) {
      for (std::int32_t j = 0; j < i; ++j) {
        entries[from + j]->Release();
        entries[from + j] = nullptr;
      }
      return ArchiveStatus::kOutOfMemory;
    }
    entries[from + i] = entry;
  }
  return ArchiveStatus::kOk;
}

void ResourceArchive::RecordFile(std::FILE* stream) {
  files[fileCount++] = stream;
}

// Each record fills the next free slot. A record whose name an entry from before this
// pack already has goes into that entry instead, and the slot is filled again from the
// next record; records of this pack are not compared with each other.
void ResourceArchive::ReadRecords(std::FILE* stream, std::int32_t count) {
  const std::int32_t old = entryCount;
  std::int32_t added = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    ResourceEntry& fresh = *entries[old + added];
    ReadRecord(stream, fresh);
    if (ResourceEntry* older = FindByName(fresh.Name(), old)) {
      TakeRecord(fresh, *older);
    } else {
      ++added;
    }
  }
  for (std::int32_t i = old + added; i < old + count; ++i) {
    entries[i]->Release();
    entries[i] = nullptr;
  }
  entryCount = old + added;
}

int ResourceArchive::AddFile(const char* name, const char* path) {
  if (name == nullptr) return Refuse(nullptr, ArchiveStatus::kNoName);
  // A longer name would not fit the name field; cutting it would make it match others.
  if (std::strlen(name) > kMaxEntryNameLength) return Refuse(nullptr, ArchiveStatus::kNameTooLong);

  std::FILE* stream = std::fopen(path != nullptr ? path : name, "rb");
  if (stream == nullptr) {
    lastStatus_ = ArchiveStatus::kPathNotOpened;
    return 1;
  }
  ArchiveStatus status = ReserveEntries(std::int64_t{entryCount} + 1);
  if (status == ArchiveStatus::kOk) status = ReserveFile();
  if (status == ArchiveStatus::kOk) status = CreateEntries(entryCount, 1);
  if (status != ArchiveStatus::kOk) return Refuse(stream, status);

  RecordFile(stream);
  ResourceEntry* fresh = entries[entryCount];
  std::memcpy(fresh->entryName, name, std::strlen(name));
  fresh->packStream = stream;
  if (ResourceEntry* older = FindByName(fresh->Name(), entryCount)) {
    TakeRecord(*fresh, *older);
    fresh->Release();
    entries[entryCount] = nullptr;
  } else {
    ++entryCount;
  }
  lastStatus_ = ArchiveStatus::kOk;
  return 1;
}

int ResourceArchive::ClosePack(std::FILE* file) {
  if (EntryOfFileInUse(file)) return Refuse(nullptr, ArchiveStatus::kEntryInUse);
  // A file none of whose entries is left (all overridden) stays open until tear-down.
  if (!FileHasEntries(file)) {
    lastStatus_ = ArchiveStatus::kFileNotInUse;
    return 1;
  }
  const std::int32_t slot = SlotOfFile(file);
  if (slot >= 0) {
    files[slot] = files[fileCount - 1];
    files[--fileCount] = nullptr;
  }
  ReleaseEntriesOf(file);
  std::fclose(file);
  lastStatus_ = ArchiveStatus::kOk;
  return 1;
}

bool ResourceArchive::FileHasEntries(std::FILE* file) const {
  for (std::int32_t i = 0; i < entryCount; ++i) {
    if (entries[i]->packStream == file) return true;
  }
  return false;
}

bool ResourceArchive::EntryOfFileInUse(std::FILE* file) const {
  for (std::int32_t i = 0; i < entryCount; ++i) {
    if (entries[i]->packStream == file && entries[i]->GetRefCount() > 1) return true;
  }
  return false;
}

std::int32_t ResourceArchive::SlotOfFile(std::FILE* file) const {
  for (std::int32_t i = 0; i < fileCount; ++i) {
    if (files[i] == file) return i;
  }
  return -1;
}

// A released entry's slot takes the last entry, so the slot is looked at again.
void ResourceArchive::ReleaseEntriesOf(std::FILE* file) {
  std::int32_t j = 0;
  while (j < entryCount) {
    if (entries[j]->packStream != file || entries[j]->Release() != 0) {
      ++j;
      continue;
    }
    entries[j] = entries[entryCount - 1];
    entries[--entryCount] = nullptr;
  }
}

ResourceEntry* ResourceArchive::FindByName(std::string_view name, std::int32_t limit) const {
  for (std::int32_t i = 0; i < limit; ++i) {
    if (EqualsIgnoreCase(entries[i]->Name(), name)) return entries[i];
  }
  return nullptr;
}

ResourceEntry* ResourceArchive::FindEntry(const char* name, bool seek) {
  if (name == nullptr) return nullptr;
  ResourceEntry* entry = FindByName(name, entryCount);
  if (entry != nullptr && seek) SeekToData(*entry);
  return entry;
}

ResourceEntry* ResourceArchive::FindEntryByObject(const BaseObject* object, bool seek) {
  if (object == nullptr) return nullptr;
  for (std::int32_t i = 0; i < entryCount; ++i) {
    if (entries[i]->cachedObject == object) {
      if (seek) SeekToData(*entries[i]);
      return entries[i];
    }
  }
  return nullptr;
}

}  // namespace panomix
