/*
 * Gives the entry its destructor and reads its name out of the fixed-size name field.
 */
#include "archive/ResourceEntry.h"

#include <cstring>

namespace panomix {

ResourceEntry::~ResourceEntry() = default;

std::string_view ResourceEntry::Name() const {
  // Only the first 31 bytes are searched, so the name never runs past them.
  const void* end = std::memchr(entryName, 0, kMaxEntryNameLength);
  const std::size_t length =
      end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - entryName)
                     : kMaxEntryNameLength;
  return {entryName, length};
}

}  // namespace panomix
