#pragma once

#include <cstdint>

#include "foundation/BaseObject.h"

namespace panomix {

inline constexpr int kPaletteSize = 256;
inline constexpr int kInverse555Size = 32768;
inline constexpr int kInverse565Size = 65536;

// One entry of a display's system palette: red, green, blue and flags.
struct PaletteEntry {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t flags = 0;
};

// The palette of a cube file: up to 256 colours and the tables that turn a 15-bit or
// 16-bit colour into an entry index with one lookup. Entries in use are first ...
// first + count - 1.
class ColorMap : public BaseObject {
 public:
  ColorMap();
  ~ColorMap() override;

  const std::uint8_t (*Colors() const)[3] { return colors; }
  const std::uint16_t* Rgb555() const { return rgb555; }
  const std::uint16_t* Rgb565() const { return rgb565; }
  const std::uint8_t* Inverse555() const { return inverse555; }
  const std::uint8_t* Inverse565() const { return inverse565; }

  void GetColor(int index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) const;

  std::int32_t first = 0;
  std::int32_t count = 0;
  std::uint8_t colors[kPaletteSize][3] = {};
  std::uint16_t rgb555[kPaletteSize] = {};
  std::uint16_t rgb565[kPaletteSize] = {};
  // Zero until built: with no entries in use no cell names an entry, and 0 is safe.
  std::uint8_t inverse555[kInverse555Size] = {};
  std::uint8_t inverse565[kInverse565Size] = {};
  PaletteEntry paletteEntries[kPaletteSize] = {};
};

}  // namespace panomix
