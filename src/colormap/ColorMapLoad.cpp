/*
 * Loads palette-chunk colour maps from the resource archive by entry name and shares each loaded
 * map through the entry's cached object. A cached map gains one reference and is returned.
 * Otherwise the entry's stream is moved to its data, a chunk is read, and the result is kept only
 * if the chunk read completely and stayed within the entry. The map's destructor clears every
 * entry that caches it, so a released map is never handed out again.
 */
#include <cstdio>

#include "archive/ResourceArchive.h"
#include "colormap/ColorMap.h"

namespace panomix {
namespace {

ColorMap* Fail(ColorMapLoadReport* report, ColorMapLoadStatus status,
               PaletteChunkStatus chunkStatus = PaletteChunkStatus::kComplete) {
  // A report is optional, and both of its fields are set on every failure.
  if (report != nullptr) *report = {status, chunkStatus};
  return nullptr;
}

// A pack entry records its size; a chunk that runs past it has read another entry's
// bytes. A loose file's size is 0: its chunk may run to the end of the file.
bool EndsWithinEntry(const ResourceEntry& entry) {
  // A size of 0 means a loose file, so there is no bound to check.
  if (entry.dataSize == 0) return true;
  const long end = std::ftell(entry.packStream);
  // Example: offset 1000, size 2000, stream at 2900 gives 1900, which is within. A stream at 3100
  // gives 2100, which is past the entry. An ftell failure (-1) counts as past.
  return end >= 0 && end - long{entry.dataOffset} <= long{entry.dataSize};
}

}  // namespace

const char* ColorMapLoadStatusText(ColorMapLoadStatus status) {
  switch (status) {
    case ColorMapLoadStatus::kLoaded:
      return "loaded";
    case ColorMapLoadStatus::kShared:
      return "shared with an earlier load";
    case ColorMapLoadStatus::kNoSuchEntry:
      return "no entry of that name";
    case ColorMapLoadStatus::kCachedNotAColorMap:
      return "the entry holds another kind of object";
    case ColorMapLoadStatus::kNoData:
      return "the entry's data cannot be reached";
    case ColorMapLoadStatus::kNoMemory:
      return "no memory for the colour map";
    case ColorMapLoadStatus::kIncompleteChunk:
      return "the palette chunk does not read completely";
    case ColorMapLoadStatus::kChunkPastEntry:
      return "the palette chunk runs past its entry";
  }
  return "unknown";
}

// Every entry that still points at this map forgets it; otherwise the next load of its
// name would hand out a destroyed map.
ColorMap::~ColorMap() {
  ResourceArchive& archive = GlobalResourceArchive();
  // This loops because several entries can cache the same map.
  while (ResourceEntry* entry = archive.FindEntryByObject(this, false)) {
    entry->SetCachedObject(nullptr);
  }
}

ColorMap* LoadColorMap(const char* name, ColorMapLoadReport* report) {
  ResourceEntry* entry = GlobalResourceArchive().FindEntry(name, false);
  if (entry == nullptr) return Fail(report, ColorMapLoadStatus::kNoSuchEntry);

  if (entry->cachedObject != nullptr) {
    auto* shared = dynamic_cast<ColorMap*>(entry->cachedObject);
    if (shared == nullptr) return Fail(report, ColorMapLoadStatus::kCachedNotAColorMap);
    shared->AddRef();
    if (report != nullptr) *report = {ColorMapLoadStatus::kShared, PaletteChunkStatus::kComplete};
    return shared;
  }

  // The chunk is read from the stream's current position, so the stream must first be moved to the
  // entry's data offset.
  if (entry->packStream == nullptr ||
      std::fseek(entry->packStream, long{entry->dataOffset}, SEEK_SET) != 0) {
    return Fail(report, ColorMapLoadStatus::kNoData);
  }
  ColorMap* map = new ColorMap(entry->packStream, FromPaletteChunk{});
  if (map == nullptr) return Fail(report, ColorMapLoadStatus::kNoMemory);
  const PaletteChunkStatus chunkStatus = map->ChunkStatus();
  // This depends on the stream being left just after the bytes the chunk reader consumed.
  const bool withinEntry = EndsWithinEntry(*entry);
  // When both checks fail, kIncompleteChunk is reported, with the chunk's own status.
  if (chunkStatus != PaletteChunkStatus::kComplete || !withinEntry) {
    // This drops the map's only reference. No entry caches it yet.
    map->Release();
    return Fail(report,
                chunkStatus != PaletteChunkStatus::kComplete ? ColorMapLoadStatus::kIncompleteChunk
                                                             : ColorMapLoadStatus::kChunkPastEntry,
                chunkStatus);
  }
  // The map is cached only after it passes both checks, so a failed load is never shared and the
  // next load reads the chunk again.
  entry->SetCachedObject(map);
  if (report != nullptr) *report = {ColorMapLoadStatus::kLoaded, PaletteChunkStatus::kComplete};
  return map;
}

}  // namespace panomix
