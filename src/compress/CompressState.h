#pragma once

#include <cstddef>
#include <cstdint>

// The compression code's state: the read cursor that the bit array's GetBits works on
// (process-wide; the bit array is no part of a build), and the LZW dictionary that the
// encoder and the decoder share, one for each thread that uses it.
namespace panomix {

// Where the next GetBits reads. The attached bytes are read as big-endian 4-byte
// groups; `size` bounds every read, and bytes past it read as zero.
struct BitReadCursor {
  const std::uint8_t* base = nullptr;
  std::size_t size = 0;
  std::size_t readPos = 0;       // index of the current 4-byte group
  std::uint32_t readBitPos = 0;  // bits of the current group already consumed, 0 to 31
  std::uint32_t readWord = 0;    // the current group, first byte most significant
};

BitReadCursor& ReadCursor();

// Puts the cursor at the start of `size` bytes at `buffer`.
void PlaceReadCursor(const std::uint8_t* buffer, std::size_t size);

// Moves the cursor to an absolute bit offset of the bytes it is placed on.
void SeekReadCursor(std::uint64_t bitOffset);

// Takes the cursor off `buffer` when it points there, so that a buffer being freed
// cannot be read through it later.
void DetachReadCursor(const void* buffer);

// LZW codes and limits shared by the encoder and the decoder.
inline constexpr std::uint32_t kLzwEnd = 256;
inline constexpr std::uint32_t kLzwWiden = 257;
inline constexpr std::uint32_t kLzwReset = 258;
inline constexpr std::uint32_t kLzwFirstCode = 259;
inline constexpr std::uint32_t kLzwMaxCode = 32767;
inline constexpr std::uint32_t kLzwMinBits = 9;
inline constexpr std::uint32_t kLzwMaxBits = 15;
inline constexpr std::uint32_t kLzwFirstWidenAt = 511;

// The dictionary of the calling thread, one allocation kept until the thread gives it
// back or ends.
//
// The encoder uses the by-slot arrays as its hash table of 35023 entries: entry h holds
// the string `tags[h]` (prefix code << 8 | suffix byte) under the code `codes[h]`, and
// is in use when `marks[h]` is not 0. A mark is also a fingerprint of the string, so a
// probe passes entries of other strings without reading more than their mark. Emptying
// the table clears the marks only, 35 KB instead of the whole table.
//
// The decoder uses the by-code arrays: the string of code k is the `stringLength[k]`
// bytes that start at `stringStart[k]` of the output written so far.
struct LzwDictionary {
  static constexpr std::uint32_t kSlotCount = 35023;  // a prime above the 32768 codes

  std::uint8_t marks[kSlotCount];
  std::uint32_t tags[kSlotCount];
  std::uint16_t codes[kSlotCount];

  std::uint32_t stringStart[kLzwMaxCode + 1];
  std::uint16_t stringLength[kLzwMaxCode + 1];

  // The mark of an entry in use for the string (prefix, suffix): 1 to 128.
  static std::uint8_t MarkOf(std::uint32_t tag) {
    return static_cast<std::uint8_t>(((tag * 0x9E3779B1u) >> 25) + 1);
  }

  // Frees every entry of the encoder's table.
  void EmptySlots();
};

// The calling thread's dictionary, allocated on first use; null when it cannot be
// allocated.
LzwDictionary* AcquireLzwDictionary();

// Gives the calling thread's dictionary back; its next acquire allocates again.
void ReleaseLzwDictionary();

// Makes the next acquires fail (true) or succeed again (false), so that tests can
// reach the paths of a dictionary that cannot be allocated.
void SetLzwDictionaryAllocationFailsForTesting(bool fail);

}  // namespace panomix
