#pragma once

#include <cstdint>

namespace panomix {

inline constexpr int kPaletteSize = 256;
inline constexpr int kColorTableSize = kPaletteSize * 3;
inline constexpr int kInverse555Size = 32768;
inline constexpr int kInverse565Size = 65536;

// What palette work reads from a palette: the colours of its 256 entries, their 555 and
// 565 words, and the tables that turn a 15-bit or 16-bit colour into an entry index
// with one lookup. The colour map fills them; the pixel code only reads them.
struct PaletteTables {
  std::uint8_t colors[kPaletteSize][3] = {};
  std::uint16_t rgb555[kPaletteSize] = {};
  std::uint16_t rgb565[kPaletteSize] = {};
  // Zero until built: with no entries in use no cell names an entry, and 0 is safe.
  std::uint8_t inverse555[kInverse555Size] = {};
  std::uint8_t inverse565[kInverse565Size] = {};
};

}  // namespace panomix
