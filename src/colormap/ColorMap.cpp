/*
 * Turns a 768-byte colour table, or the colours of a RIFF palette stream, into a complete
 * ColorMap, writes a map back out as a RIFF palette, and keeps the range of entries in use within
 * the palette. Both colour constructors end in InitFromColors, which sets the colours, the forward
 * tables, count and first, and then the inverse tables, in that order.
 */
#include "colormap/ColorMap.h"

#include <cstring>

#include "colormap/InverseTables.h"
#include "foundation/FileWrite.h"

namespace panomix {
namespace {

constexpr std::uint8_t kRiffHeader[24] = {'R',  'I',  'F',  'F',  0x10, 0x04, 0x00, 0x00,
                                          'P',  'A',  'L',  ' ',  'd',  'a',  't',  'a',
                                          0x04, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01};

}  // namespace

ColorMap::ColorMap() = default;

ColorMap::ColorMap(const std::uint8_t colorTable[kColorTableSize], int colorCount) {
  InitFromColors(colorTable, colorCount);
}

ColorMap::ColorMap(std::FILE* riffPalette, int colorCount) {
  std::uint8_t table[kColorTableSize] = {};
  std::uint8_t header[sizeof kRiffHeader];
  // The 24 header bytes are skipped without being compared. If they cannot all be read, no entry
  // is read and every colour stays zero.
  if (std::fread(header, 1, sizeof header, riffPalette) == sizeof header) {
    for (int e = 0; e < kPaletteSize; ++e) {
      std::uint8_t entry[4];
      if (std::fread(entry, 1, sizeof entry, riffPalette) != sizeof entry) break;
      std::memcpy(&table[3 * e], entry, 3);  // the flags byte is not kept
    }
  }
  InitFromColors(table, colorCount);
}

void ColorMap::InitFromColors(const std::uint8_t colorTable[kColorTableSize], int colorCount) {
  std::memcpy(colors, colorTable, kColorTableSize);
  BuildForwardTables();
  count = colorCount;
  // Example: 236 colours give entries 10 to 245, but 200 colours give entries 0 to 199.
  first = colorCount == kReservedMapColors ? kReservedMapFirst : 0;
  // This must follow the setting of count and first, because the inverse search covers only
  // UsedBegin to UsedEnd.
  BuildInverseTables();
}

void ColorMap::BuildForwardTables() {
  for (int e = 0; e < kPaletteSize; ++e) {
    rgb555[e] = Rgb555Of(colors[e][0], colors[e][1], colors[e][2]);
    rgb565[e] = Rgb565Of(colors[e][0], colors[e][1], colors[e][2]);
  }
}

void ColorMap::BuildInverseTables() {
  FillInverseTables(*this);
}

void ColorMap::WriteRiffPalette(std::FILE* out) const {
  WriteBytes(out, kRiffHeader, sizeof kRiffHeader);
  for (const auto& color : colors) {
    const std::uint8_t entry[4] = {color[0], color[1], color[2], 0};
    WriteBytes(out, entry, sizeof entry);
  }
}

int ColorMap::UsedBegin() const {
  // Example: first -5 gives 0, and first 300 gives 256.
  return first < 0 ? 0 : (first > kPaletteSize ? kPaletteSize : first);
}

int ColorMap::UsedEnd() const {
  // The sum is taken in 64 bits so that a large first plus count cannot overflow. Example: first
  // 100 with count -200 ends below the begin, so the range is empty (100 to 100).
  const std::int64_t end = std::int64_t{first} + count;
  if (end < UsedBegin()) return UsedBegin();
  return end > kPaletteSize ? kPaletteSize : static_cast<int>(end);
}

}  // namespace panomix
