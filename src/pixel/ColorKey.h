#pragma once

#include <cstdint>

namespace panomix {

// The colour key, pure magenta, in each form it takes: as a 24-bit 0xRRGGBB colour, as
// its bytes, and as the 555 and 565 words (bit 15 of the 555 word clear).
inline constexpr std::uint32_t kColorKey888 = 0xFF00FF;
inline constexpr std::uint8_t kColorKeyRgb[3] = {255, 0, 255};
inline constexpr std::uint32_t kKey555 = 0x7C1F;
inline constexpr std::uint32_t kKey565 = 0xF81F;

}  // namespace panomix
