// Feeds the input to the resource archive as a pack file, twice, so that the second
// copy overrides the first; then looks every entry up by name and by cached object,
// closes the packs and tears the archive down.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/ResourceArchive.h"
#include "foundation/Text.h"

namespace {

using panomix::ResourceArchive;
using panomix::ResourceEntry;

void Require(bool condition) {
  if (!condition) std::abort();
}

void LookUpEveryEntry(ResourceArchive& archive) {
  for (std::int32_t i = 0; i < archive.EntryCount(); ++i) {
    ResourceEntry* entry = archive.EntryAt(i);
    const std::string name(entry->Name());
    const ResourceEntry* found = archive.FindEntry(name.c_str(), true);
    Require(found != nullptr && panomix::EqualsIgnoreCase(found->Name(), name));

    entry->SetCachedObject(entry);
    Require(archive.FindEntryByObject(entry, true) == entry);
    entry->SetCachedObject(nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // fmemopen wants a writable buffer of at least one byte.
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes(data, data + size);
  ResourceArchive archive;
  for (int copy = 0; copy < 2; ++copy) {
    std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    if (stream == nullptr) return 0;
    const std::int32_t entriesBefore = archive.EntryCount();
    if (archive.OpenPackStream(stream) == 0) {
      Require(archive.EntryCount() == entriesBefore);
      return 0;
    }
    Require(archive.EntryCount() <= archive.EntryCapacity());
    Require(archive.FileCount() <= archive.FileCapacity());
  }
  LookUpEveryEntry(archive);

  std::vector<std::FILE*> files;
  for (std::int32_t i = 0; i < archive.FileCount(); ++i)
    files.push_back(archive.FileAt(i));
  for (std::FILE* file : files)
    Require(archive.ClosePack(file) == 1);
  Require(archive.EntryCount() == 0);
  return 0;
}
