#include "compress/CompressState.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace panomix {
namespace {

BitReadCursor gCursor;
// Each thread that encodes or decodes has a dictionary of its own: builds on two
// threads never share one.
thread_local std::unique_ptr<LzwDictionary> gDictionary;
std::atomic<bool> gAllocationFails{false};

// Group `index` of the cursor's bytes as a big-endian number; bytes past the end are 0.
std::uint32_t LoadGroup(const BitReadCursor& cursor, std::size_t index) {
  if (cursor.base == nullptr || index >= cursor.size / 4 + 1) return 0;
  const std::size_t first = index * 4;
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t at = first + i;
    const std::uint32_t byte = at < cursor.size ? cursor.base[at] : 0;
    word |= byte << (24 - 8 * i);
  }
  return word;
}

}  // namespace

BitReadCursor& ReadCursor() {
  return gCursor;
}

void PlaceReadCursor(const std::uint8_t* buffer, std::size_t size) {
  gCursor = BitReadCursor{};
  if (buffer == nullptr) return;
  gCursor.base = buffer;
  gCursor.size = size;
  gCursor.readWord = LoadGroup(gCursor, 0);
}

void SeekReadCursor(std::uint64_t bitOffset) {
  gCursor.readPos = static_cast<std::size_t>(bitOffset / 32);
  gCursor.readBitPos = static_cast<std::uint32_t>(bitOffset % 32);
  gCursor.readWord = LoadGroup(gCursor, gCursor.readPos);
}

void DetachReadCursor(const void* buffer) {
  if (buffer != nullptr && gCursor.base == buffer) gCursor = BitReadCursor{};
}

void LzwDictionary::EmptySlots() {
  std::memset(marks, 0, sizeof marks);
}

LzwDictionary* AcquireLzwDictionary() {
  if (gDictionary) return gDictionary.get();
  if (gAllocationFails) return nullptr;
  gDictionary.reset(new (std::nothrow) LzwDictionary());
  return gDictionary.get();
}

void ReleaseLzwDictionary() {
  gDictionary.reset();
}

void SetLzwDictionaryAllocationFailsForTesting(bool fail) {
  gAllocationFails = fail;
  if (fail) ReleaseLzwDictionary();
}

}  // namespace panomix
