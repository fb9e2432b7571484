/*
 * Fills the fixed buffer with either printf output or a copied view. Both are cut to kCapacity - 1
 * characters and always end with a terminator.
 */
#include "foundation/MessageBuffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace panomix {

void MessageBuffer::Format(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(text_, kCapacity, format, args);
  va_end(args);
}

void MessageBuffer::Set(std::string_view text) {
  // A 300-character view copies 255 characters and puts the terminator at index 255.
  const std::size_t length = text.size() < kCapacity - 1 ? text.size() : kCapacity - 1;
  std::memcpy(text_, text.data(), length);
  text_[length] = '\0';
}

}  // namespace panomix
