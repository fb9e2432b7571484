#pragma once

// Maps and palette chunks for the tests of loading and exporting palettes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "colormap/ColorMap.h"
#include "support/TestSupport.h"

namespace panomix::test {

using MapPtr = test::Held<ColorMap>;

// A map of `count` entries from `first` on, in smooth steps so that its tables compress;
// entries outside first .. first + count - 1 hold colours too.
inline MapPtr SmoothMap(int count, int first = 0) {
  std::vector<std::uint8_t> table(kColorTableSize, 0);
  for (int e = 0; e < kPaletteSize; ++e) {
    table[3 * e] = static_cast<std::uint8_t>(e);
    table[3 * e + 1] = static_cast<std::uint8_t>(255 - e);
    table[3 * e + 2] = static_cast<std::uint8_t>(e / 2);
  }
  MapPtr map(new ColorMap(table.data(), count));
  map->first = first;
  map->BuildInverseTables();
  return map;
}

// The palette chunk of the map as WriteChunk writes it.
inline std::vector<std::uint8_t> ChunkOf(ColorMap& map, int compress) {
  std::vector<std::uint8_t> bytes;
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return bytes;
  }
  EXPECT_EQ(map.WriteChunk(file, compress), 1);
  bytes.resize(static_cast<std::size_t>(std::ftell(file)));
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

inline void AppendLE32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

}  // namespace panomix::test
