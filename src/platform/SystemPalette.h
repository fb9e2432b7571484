#pragma once

#include <cstdint>

namespace panomix {

// One entry of a display palette: red, green, blue and flags.
struct PaletteEntry {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t flags = 0;
};

inline constexpr int kSystemPaletteSize = 256;

// The screen's system palette. Linux has no palette-based display, so this gives what an
// 8-bit display reserves: the 20 standard colours at entries 0 to 9 and 246 to 255, and
// black with no flags in between.
void GetSystemPaletteEntries(PaletteEntry entries[kSystemPaletteSize]);

}  // namespace panomix
