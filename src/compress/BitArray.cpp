/*
 * Holds a bit string in a byte buffer, either allocated here or borrowed from the caller, with
 * bits ordered from each byte's most significant bit. Writing goes through a one-byte rack that
 * PutBits fills and FlushBits stores. Reading uses a separate cursor that loads four bytes at a
 * time as a big-endian word, so reads and writes keep independent positions. Shifts pull fill bits
 * in where data runs out. Replacing the buffer resets both cursors through ReleaseBuffer.
 */
#include "compress/BitArray.h"

#include <algorithm>
#include <array>
#include <new>

namespace panomix {
namespace {

// The low n bits, n = 0 to 32.
constexpr std::array<std::uint32_t, 33> kLowMasks = [] {
  // Entry 32 is set apart because shifting 1u by 32 is undefined.
  std::array<std::uint32_t, 33> masks{};
  for (int n = 0; n < 32; ++n)
    masks[n] = (1u << n) - 1;
  masks[32] = 0xFFFFFFFFu;
  return masks;
}();

// Each byte with its bit order reversed.
constexpr std::array<std::uint8_t, 256> kReversedBits = [] {
  std::array<std::uint8_t, 256> table{};
  for (int value = 0; value < 256; ++value) {
    int reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (value & (1 << bit)) reversed |= 0x80 >> bit;
    }
    table[value] = static_cast<std::uint8_t>(reversed);
  }
  return table;
}();

// Counts bytes for whole 32-bit words, computed in 64 bits so counts near INT32_MAX cannot
// overflow: 33 bits give 2 words, which is 8 bytes.
std::uint64_t WordBytesFor(std::int32_t bitCount) {
  return (static_cast<std::uint64_t>(bitCount) + 31) / 32 * 4;
}

}  // namespace

BitArray::BitArray(std::int32_t bitCount, bool fill) {
  fillWord_ = fill ? 0xFFFFFFFFu : 0;
  if (bitCount <= 0) return;
  const std::size_t bytes = static_cast<std::size_t>(WordBytesFor(bitCount));
  words_ = new (std::nothrow) std::uint8_t[bytes];
  if (words_ == nullptr) return;
  bitCount_ = bitCount;
  storedBytes_ = bytes;
  std::fill_n(words_, bytes, FillByte());
  PlaceReadCursor(words_, storedBytes_);
}

BitArray::~BitArray() {
  ReleaseBuffer();
}

void BitArray::ReleaseBuffer() {
  if (words_ != nullptr && !borrowed_) delete[] words_;
  PlaceReadCursor(nullptr, 0);
  words_ = nullptr;
  bitCount_ = 0;
  storedBytes_ = 0;
  writePos_ = 0;
  writeMask_ = 128;
  writeRack_ = 0;
  borrowed_ = false;
}

void BitArray::Attach(std::span<std::uint8_t> buffer, std::int32_t bitCount, bool fill) {
  ReleaseBuffer();
  fillWord_ = fill ? 0xFFFFFFFFu : 0;
  bitCount = std::max(bitCount, 0);
  // A buffer shorter than the bits' whole bytes is refused, leaving the array empty after the
  // release.
  if ((static_cast<std::uint64_t>(bitCount) + 7) / 8 > buffer.size()) return;
  words_ = buffer.data();
  borrowed_ = true;
  bitCount_ = bitCount;
  // Capped at the buffer's size so that word rounding never reaches past it: 20 bits in a 3-byte
  // buffer give 3 stored bytes, not 4. Borrowed bytes are not filled.
  storedBytes_ = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), WordBytes()));
  PlaceReadCursor(buffer.data(), buffer.size());
}

void BitArray::PutBits(std::uint32_t value, int n) {
  if (n < 1 || n > 32) return;
  // A one-bit write takes any nonzero value as 1 rather than its low bit.
  if (n == 1) value = value != 0 ? 1 : 0;
  for (int bit = n - 1; bit >= 0; --bit) {
    if ((value >> bit) & 1) writeRack_ |= writeMask_;
    writeMask_ >>= 1;
    if (writeMask_ == 0) {
      // Bytes past the storage are dropped, but writePos_ still advances.
      if (writePos_ < storedBytes_) words_[writePos_] = static_cast<std::uint8_t>(writeRack_);
      ++writePos_;
      writeRack_ = 0;
      writeMask_ = 128;
    }
  }
}

void BitArray::FlushBits() {
  if (writeMask_ != 128) {
    if (writePos_ < storedBytes_) words_[writePos_] = static_cast<std::uint8_t>(writeRack_);
    ++writePos_;
    writeRack_ = 0;
  }
  writeMask_ = 128;
}

std::uint32_t BitArray::GetBits(int n) {
  if (n < 1 || n > 32) return 0;
  const std::uint32_t p = readBitPos_ + static_cast<std::uint32_t>(n);
  if (p < 32) {
    readBitPos_ = p;
    return (readWord_ >> (32 - p)) & kLowMasks[n];
  }
  // The request crosses into the next group and r bits come from it. For example, readBitPos_ 28
  // with n 8 gives p 36 and r 4: the current word's last 4 bits become the result's top 4, and the
  // next word's first 4 are ORed below them.
  const std::uint32_t r = p - 32;
  std::uint32_t result = (readWord_ << r) & kLowMasks[n];
  SeekReadCursor((static_cast<std::uint64_t>(readPos_) + 1) * 32 + r);
  if (r > 0) result |= readWord_ >> (32 - r);
  return result;
}

void BitArray::PlaceReadCursor(const std::uint8_t* buffer, std::size_t size) {
  readBase_ = buffer;
  readSize_ = buffer != nullptr ? size : 0;
  readPos_ = 0;
  readBitPos_ = 0;
  readWord_ = LoadGroup(0);
}

void BitArray::SeekReadCursor(std::uint64_t bitOffset) {
  readPos_ = static_cast<std::size_t>(bitOffset / 32);
  readBitPos_ = static_cast<std::uint32_t>(bitOffset % 32);
  readWord_ = LoadGroup(readPos_);
}

std::uint32_t BitArray::LoadGroup(std::size_t index) const {
  // Groups past the data read as zero, and a last partial group is padded with zero bytes.
  if (readBase_ == nullptr || index >= readSize_ / 4 + 1) return 0;
  const std::size_t first = index * 4;
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t at = first + i;
    const std::uint32_t byte = at < readSize_ ? readBase_[at] : 0;
    word |= byte << (24 - 8 * i);
  }
  return word;
}

std::uint64_t BitArray::WordBytes() const {
  return WordBytesFor(bitCount_);
}

std::uint8_t BitArray::ByteOrFill(std::uint64_t index) const {
  return index < storedBytes_ ? words_[index] : FillByte();
}

void BitArray::ShiftTowardStart(std::uint64_t distance) {
  const std::uint64_t skip = distance / 8;
  const unsigned r = static_cast<unsigned>(distance % 8);
  // The loop runs ascending because byte k reads only bytes k + skip and later, which are not yet
  // overwritten. Distance 10 gives byte 0 = (byte 1 << 2) | (byte 2 >> 6).
  for (std::size_t k = 0; k < storedBytes_; ++k) {
    const unsigned high = ByteOrFill(k + skip);
    const unsigned low = r != 0 ? ByteOrFill(k + skip + 1) >> (8 - r) : 0;
    words_[k] = static_cast<std::uint8_t>((high << r) | low);
  }
}

void BitArray::ShiftTowardEnd(std::uint64_t distance) {
  const std::uint64_t skip = distance / 8;
  const unsigned r = static_cast<unsigned>(distance % 8);
  // The loop runs descending so that source bytes at or before k are read before they are
  // overwritten. Distance 3 gives byte 1 = (byte 1 >> 3) | (byte 0 << 5), and byte 0 takes fill in
  // its top 3 bits.
  for (std::size_t k = storedBytes_; k-- > 0;) {
    if (k < skip) {
      words_[k] = FillByte();
      continue;
    }
    const std::uint64_t from = k - skip;
    const unsigned low = ByteOrFill(from) >> r;
    const unsigned high = r != 0 ? (from > 0 ? ByteOrFill(from - 1) : FillByte()) << (8 - r) : 0;
    words_[k] = static_cast<std::uint8_t>(high | low);
  }
}

void BitArray::Shift(std::int32_t count) {
  if (words_ == nullptr || bitCount_ == 0 || count == 0) return;
  // Widened first: the distance of INT32_MIN does not fit in 32 bits.
  const std::int64_t wide = count;
  if (wide < 0) {
    ShiftTowardStart(static_cast<std::uint64_t>(-wide));
  } else {
    ShiftTowardEnd(static_cast<std::uint64_t>(wide));
  }
}

std::int32_t BitArray::ReverseBytes(std::int32_t& pad) {
  pad = 0;
  if (words_ == nullptr || bitCount_ == 0) return pad;
  const std::size_t count = (static_cast<std::size_t>(bitCount_) + 7) / 8;
  std::reverse(words_, words_ + count);
  for (std::size_t i = 0; i < count; ++i)
    words_[i] = kReversedBits[words_[i]];
  // Reversing turns bit i into bit 8*count-1-i, so an array that is not whole bytes ends up offset
  // by its unused bits: 13 bits give a pad of -3.
  pad = -((8 - bitCount_ % 8) % 8);
  return pad;
}

void BitArray::Reverse() {
  std::int32_t pad;
  ReverseBytes(pad);
  // Shifting by the negative pad moves the reversed bits back to the start; with whole bytes the
  // pad is 0 and Shift does nothing.
  Shift(pad);
}

void BitArray::Invert() {
  if (words_ == nullptr || bitCount_ == 0) return;
  for (std::size_t i = 0; i < storedBytes_; ++i)
    words_[i] = static_cast<std::uint8_t>(~words_[i]);
}

// For example, 0x11223344 becomes 0x44332211.
void ByteSwap(std::uint32_t& word) {
  word = (word >> 24) | ((word >> 8) & 0x0000FF00u) | ((word << 8) & 0x00FF0000u) | (word << 24);
}

}  // namespace panomix
