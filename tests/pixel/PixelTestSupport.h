#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "colormap/ColorMap.h"

namespace panomix::test {

using Rgb = std::array<std::uint8_t, 3>;

struct ColorMapReleaser {
  void operator()(ColorMap* map) const { map->Release(); }
};
using ColorMapPtr = std::unique_ptr<ColorMap, ColorMapReleaser>;

// A colour map whose entries first ... first + n - 1 are `colours`, with forward tables
// and inverse tables filled by brute force: each cell's lowest colour (8i, 8j, 8k), or
// (8i, 4j, 8k) for 565, goes to the nearest entry in use, the lowest index on ties.
inline ColorMapPtr MakeColorMap(const std::vector<Rgb>& colours, int first = 0) {
  ColorMapPtr map(new ColorMap);
  map->first = first;
  map->count = static_cast<std::int32_t>(colours.size());
  for (std::size_t i = 0; i < colours.size(); ++i) {
    for (int c = 0; c < 3; ++c)
      map->colors[first + i][c] = colours[i][c];
  }
  for (int i = 0; i < kPaletteSize; ++i) {
    const std::uint8_t* e = map->colors[i];
    map->rgb555[i] =
        static_cast<std::uint16_t>(((e[0] & 0xF8) << 7) | ((e[1] & 0xF8) << 2) | (e[2] >> 3));
    map->rgb565[i] =
        static_cast<std::uint16_t>(((e[0] & 0xF8) << 8) | ((e[1] & 0xFC) << 3) | (e[2] >> 3));
  }
  auto nearest = [&](int r, int g, int b) {
    int best = first;
    int bestDistance = INT_MAX;
    for (int e = first; e < first + map->count; ++e) {
      const std::uint8_t* c = map->colors[e];
      const int d = (c[2] - b) * (c[2] - b) + (c[1] - g) * (c[1] - g) + (c[0] - r) * (c[0] - r);
      if (d < bestDistance) {
        bestDistance = d;
        best = e;
      }
    }
    return static_cast<std::uint8_t>(best);
  };
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 64; ++j) {
      for (int k = 0; k < 32; ++k) {
        if (j < 32) map->inverse555[(i << 10) | (j << 5) | k] = nearest(8 * i, 8 * j, 8 * k);
        map->inverse565[(i << 11) | (j << 5) | k] = nearest(8 * i, 4 * j, 8 * k);
      }
    }
  }
  return map;
}

// The top byte of each draw: the same bytes for a seed with every standard library.
inline std::uint8_t RandomByte(std::mt19937& rng) {
  return static_cast<std::uint8_t>(rng() >> 24);
}

inline std::vector<Rgb> RandomColours(std::mt19937& rng, int count) {
  std::vector<Rgb> colours(static_cast<std::size_t>(count));
  for (Rgb& c : colours) {
    for (auto& v : c)
      v = RandomByte(rng);
  }
  return colours;
}

inline std::vector<std::uint8_t> RandomBytes(std::mt19937& rng, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes)
    b = RandomByte(rng);
  return bytes;
}

// Little-endian 16-bit words as the byte buffers that the pixel operations take.
inline std::vector<std::uint8_t> WordBytes(const std::vector<std::uint16_t>& words) {
  std::vector<std::uint8_t> bytes(words.size() * 2);
  for (std::size_t i = 0; i < words.size(); ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(words[i]);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
  }
  return bytes;
}

inline std::uint16_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t index) {
  return static_cast<std::uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

}  // namespace panomix::test
