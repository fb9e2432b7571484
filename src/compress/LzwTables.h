#pragma once

#include <cstddef>
#include <cstdint>

// The LZW codes, and the tables an LzwCoder owns: the encoder's and the decoder's
// dictionaries, each allocated on the coder's first encode or decode.
namespace panomix {

// LZW codes and limits shared by the encoder and the decoder.
inline constexpr std::uint32_t kLzwEnd = 256;
inline constexpr std::uint32_t kLzwWiden = 257;
inline constexpr std::uint32_t kLzwReset = 258;
inline constexpr std::uint32_t kLzwFirstCode = 259;
inline constexpr std::uint32_t kLzwMaxCode = 32767;
inline constexpr std::uint32_t kLzwMinBits = 9;
inline constexpr std::uint32_t kLzwMaxBits = 15;
inline constexpr std::uint32_t kLzwFirstWidenAt = 511;

// The encoder's dictionary: a hash table of 69997 entries, twice the 15-bit code space,
// so that a block of 32768 codes fills it to less than half and a probe for a new string
// rarely passes more than a slot or two (at 35023 entries a full block made probes of a
// dozen slots). Entry h holds the string `tags[h]` (prefix code << 8 | suffix byte) under
// the code `codes[h]`, and is in use when `marks[h]` is not 0. A mark is also a
// fingerprint of the string, so a probe passes entries of other strings without reading
// more than their mark. Emptying the table, once per tile or block, clears the 70 KB of
// marks only.
struct LzwEncoderTable {
  static constexpr std::uint32_t kSlotCount = 69997;  // a prime above 2 x 32768 codes

  std::uint8_t marks[kSlotCount];
  std::uint32_t tags[kSlotCount];
  std::uint16_t codes[kSlotCount];

  // The mark of an entry in use for the string (prefix, suffix): 1 to 128.
  static std::uint8_t MarkOf(std::uint32_t tag) {
    return static_cast<std::uint8_t>(((tag * 0x9E3779B1u) >> 25) + 1);
  }

  // Frees every entry.
  void EmptySlots();
};

// The decoder's dictionary: the string of code k is the `stringLength[k]` bytes that
// start at `stringStart[k]` of the output written so far.
struct LzwDecoderTable {
  std::uint32_t stringStart[kLzwMaxCode + 1];
  std::uint16_t stringLength[kLzwMaxCode + 1];
};

}  // namespace panomix
