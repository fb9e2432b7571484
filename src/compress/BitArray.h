#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// A buffer of 32-bit words written and read as one sequence of bits. Bit k of the array
// is bit 7 - (k mod 8) of byte k / 8: bytes in order, each from its top bit down.
namespace panomix {

// The operations on a whole sequence of bits.
class BitSequence {
 public:
  virtual ~BitSequence() = default;

  // Reverses the order of the first bitCount bits.
  virtual void Reverse() = 0;
  // Reverses the order of the bytes that hold the bits and the bits in each of them.
  // Returns, and stores in `pad`, minus the number of unused bits that the last byte
  // had, which now lead the array: Shift(pad) brings the bits back to bit 0.
  virtual std::int32_t ReverseBytes(std::int32_t& pad) = 0;
  // Moves the bits toward the end (count > 0) or the start (count < 0); the bits left
  // without a source take the fill.
  virtual void Shift(std::int32_t count) = 0;
  // Complements every bit.
  virtual void Invert() = 0;
};

class BitArray : public BitSequence {
 public:
  // An array of 0 bits without a buffer; Attach gives it one.
  BitArray() = default;
  // An array that owns (bitCount + 31) / 32 words, every bit set to `fill`. It also
  // puts its read cursor at the start of its buffer. When the buffer cannot be
  // allocated the array has 0 bits and no buffer.
  BitArray(std::int32_t bitCount, bool fill);
  ~BitArray() override;
  BitArray(const BitArray&) = delete;
  BitArray& operator=(const BitArray&) = delete;

  // Makes the array work on the caller's buffer, which it never frees, with its
  // contents left as they are; also puts its read cursor at the start of the buffer.
  // A buffer too small for bitCount bits is refused: the array is left with 0 bits.
  // Every operation keeps within the buffer; the bytes of the last 32-bit word that
  // lie beyond it read as the fill and are never written.
  void Attach(std::span<std::uint8_t> buffer, std::int32_t bitCount, bool fill);

  // Appends bits n-1 down to 0 of value, n from 1 to 32 (other n are ignored). A 1-bit
  // write is a flag: the bit is 1 whenever value is non-zero. Complete bytes are
  // stored as they fill; bytes past the end of the buffer are dropped.
  void PutBits(std::uint32_t value, int n);
  // Stores the byte being assembled, if it holds any bits.
  void FlushBits();

  // Reads the next n bits (1 to 32, other n read nothing and give 0) at the array's read
  // cursor, the first bit read being the most significant. Past the end of the buffer,
  // and on an array without one, the bits read are 0.
  std::uint32_t GetBits(int n);

  void Reverse() override;
  std::int32_t ReverseBytes(std::int32_t& pad) override;
  void Shift(std::int32_t count) override;
  void Invert() override;

  std::int32_t BitCount() const { return bitCount_; }
  std::uint32_t FillWord() const { return fillWord_; }
  bool IsBorrowed() const { return borrowed_; }
  // The bytes of the buffer that the array may touch.
  std::span<const std::uint8_t> Bytes() const { return {words_, storedBytes_}; }

 private:
  void ReleaseBuffer();
  std::uint8_t FillByte() const { return static_cast<std::uint8_t>(fillWord_); }
  // Byte `index` of the whole words: the stored byte, or the fill past the buffer.
  std::uint8_t ByteOrFill(std::uint64_t index) const;
  std::uint64_t WordBytes() const;
  void ShiftTowardStart(std::uint64_t distance);
  void ShiftTowardEnd(std::uint64_t distance);
  void PlaceReadCursor(const std::uint8_t* buffer, std::size_t size);
  void SeekReadCursor(std::uint64_t bitOffset);
  // Group `index` of the read cursor's bytes as a big-endian number; bytes past them are 0.
  std::uint32_t LoadGroup(std::size_t index) const;

  std::int32_t bitCount_ = 0;
  std::uint8_t* words_ = nullptr;
  std::size_t writePos_ = 0;  // offset of the next byte to be written
  std::uint8_t writeMask_ = 128;
  std::uint32_t writeRack_ = 0;
  std::uint32_t fillWord_ = 0;
  bool borrowed_ = false;
  std::size_t storedBytes_ = 0;  // bytes of the buffer: whole words when owned

  // Where the next GetBits reads: the attached bytes as big-endian 4-byte groups, bounded
  // by `readSize_`.
  const std::uint8_t* readBase_ = nullptr;
  std::size_t readSize_ = 0;
  std::size_t readPos_ = 0;       // index of the current 4-byte group
  std::uint32_t readBitPos_ = 0;  // bits of the current group already consumed, 0 to 31
  std::uint32_t readWord_ = 0;    // the current group, first byte most significant
};

// Reverses the byte order of a 32-bit word.
void ByteSwap(std::uint32_t& word);

}  // namespace panomix
