#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Endian.h"

// Addressing shared by the image operations: strides count pixels, so the byte offset of
// a row is row * stride * bytes per pixel, computed wide enough not to overflow.
namespace panomix::pixel_rows {

inline std::ptrdiff_t RowOffset(std::int32_t row, std::int32_t stride, std::int32_t bytes) {
  return static_cast<std::ptrdiff_t>(row) * stride * bytes;
}

inline std::uint8_t* Row(void* base, std::int32_t row, std::int32_t stride, std::int32_t bytes) {
  return static_cast<std::uint8_t*>(base) + RowOffset(row, stride, bytes);
}

inline const std::uint8_t* Row(const void* base, std::int32_t row, std::int32_t stride,
                               std::int32_t bytes) {
  return static_cast<const std::uint8_t*>(base) + RowOffset(row, stride, bytes);
}

// Pixel j of a row of 16-bit little-endian words.
inline std::uint32_t Word(const std::uint8_t* row, std::int32_t j) {
  return LoadLE16(row + 2 * static_cast<std::ptrdiff_t>(j));
}

inline void PutWord(std::uint8_t* row, std::int32_t j, std::uint32_t value) {
  StoreLE16(row + 2 * static_cast<std::ptrdiff_t>(j), static_cast<std::uint16_t>(value));
}

// Sizes: negative is refused, zero means there is nothing to do.
inline bool NegativeSize(std::int32_t width, std::int32_t height) {
  return width < 0 || height < 0;
}

inline bool EmptySize(std::int32_t width, std::int32_t height) {
  return width == 0 || height == 0;
}

}  // namespace panomix::pixel_rows
