#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "foundation/BaseObject.h"

namespace panomix {

// Bytes of a name field in a pack record. A name is the text before the first 0 byte;
// a field without one holds a name of its first kMaxEntryNameLength characters.
inline constexpr std::size_t kEntryNameSize = 32;
inline constexpr std::size_t kMaxEntryNameLength = kEntryNameSize - 1;

// One named entry of the resource archive: where its data lives, and the object made
// from that data once somebody has made it. The archive holds the one reference a new
// entry starts with.
class ResourceEntry : public BaseObject {
 public:
  ResourceEntry() = default;
  // Leaves packStream open: the archive owns the files, shared by all entries of a pack.
  ~ResourceEntry() override;

  std::string_view Name() const;

  // The entry does not hold a reference to the object; whoever stores it clears it
  // when the object goes away.
  void SetCachedObject(BaseObject* object) { cachedObject = object; }

  // Always ends in a 0 byte at the latest at entryName[kMaxEntryNameLength].
  char entryName[kEntryNameSize] = {};
  BaseObject* cachedObject = nullptr;
  std::FILE* packStream = nullptr;
  std::uint32_t dataOffset = 0;
  std::uint32_t dataSize = 0;
};

}  // namespace panomix
