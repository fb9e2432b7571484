#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/Endian.h"

namespace panomix {

// A bounded little-endian reader over bytes in memory. Every read either succeeds
// completely or fails and leaves the position where it was; nothing is ever read past
// the end of the span.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Position() const { return pos_; }
  std::size_t Size() const { return bytes_.size(); }
  std::size_t Remaining() const { return bytes_.size() - pos_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }

  bool Seek(std::size_t pos) {
    if (pos > bytes_.size()) return false;
    pos_ = pos;
    return true;
  }

  bool Skip(std::size_t count) {
    if (count > Remaining()) return false;
    pos_ += count;
    return true;
  }

  bool ReadU8(std::uint8_t& out) {
    if (Remaining() < 1) return false;
    out = bytes_[pos_++];
    return true;
  }

  bool ReadU16(std::uint16_t& out) {
    if (Remaining() < 2) return false;
    out = LoadLE16(bytes_.data() + pos_);
    pos_ += 2;
    return true;
  }

  bool ReadU32(std::uint32_t& out) {
    if (Remaining() < 4) return false;
    out = LoadLE32(bytes_.data() + pos_);
    pos_ += 4;
    return true;
  }

  bool ReadI32(std::int32_t& out) {
    std::uint32_t bits;
    if (!ReadU32(bits)) return false;
    out = static_cast<std::int32_t>(bits);
    return true;
  }

  bool ReadFloat(float& out) {
    if (Remaining() < 4) return false;
    out = LoadLEFloat(bytes_.data() + pos_);
    pos_ += 4;
    return true;
  }

  // A view of the next `count` bytes, consumed; empty and unmoved when they are not there.
  bool ReadSpan(std::size_t count, std::span<const std::uint8_t>& out) {
    if (count > Remaining()) return false;
    out = bytes_.subspan(pos_, count);
    pos_ += count;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace panomix
