#include "colormap/ColorMap.h"

namespace panomix {

ColorMap::ColorMap() = default;

ColorMap::~ColorMap() = default;

void ColorMap::GetColor(int index, std::uint8_t& red, std::uint8_t& green,
                        std::uint8_t& blue) const {
  const std::uint8_t* entry = colors[index & 0xFF];
  red = entry[0];
  green = entry[1];
  blue = entry[2];
}

}  // namespace panomix
