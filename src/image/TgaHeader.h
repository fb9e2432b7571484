#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/ByteReader.h"

// The fixed 18-byte head of every TGA file, field by field, little-endian: one layout for
// the true-colour reader and the colour-mapped and grey decoder.
namespace panomix {

inline constexpr std::size_t kTgaHeaderBytes = 18;

struct TgaFileHeader {
  std::uint8_t idLength = 0;
  std::uint8_t colorMapType = 0;
  std::uint8_t imageType = 0;
  std::uint16_t mapFirst = 0;
  std::uint16_t mapLength = 0;
  std::uint8_t mapEntryBits = 0;
  std::uint16_t xOrigin = 0;
  std::uint16_t yOrigin = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t bitsPerPixel = 0;
  std::uint8_t descriptor = 0;
};

inline TgaFileHeader ParseTgaHeader(const std::uint8_t (&bytes)[kTgaHeaderBytes]) {
  TgaFileHeader header;
  ByteReader reader(bytes);
  reader.ReadU8(header.idLength);
  reader.ReadU8(header.colorMapType);
  reader.ReadU8(header.imageType);
  reader.ReadU16(header.mapFirst);
  reader.ReadU16(header.mapLength);
  reader.ReadU8(header.mapEntryBits);
  reader.ReadU16(header.xOrigin);
  reader.ReadU16(header.yOrigin);
  reader.ReadU16(header.width);
  reader.ReadU16(header.height);
  reader.ReadU8(header.bitsPerPixel);
  reader.ReadU8(header.descriptor);
  return header;
}

}  // namespace panomix
