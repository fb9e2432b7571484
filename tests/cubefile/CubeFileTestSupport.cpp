/*
 * Builds small cube files in memory for the reader's tests, using the program's own chunk writers.
 * A 16-colour map and cubes with fixed camera vectors come first. AddTiles then fills a cube's
 * faces with repeatable tile bytes, LZW-encoded where that is shorter. WriteCubeFile lays out a
 * header, a slot for each cube's offset, the colour map chunk and then each cube chunk. The
 * holders end the map's and cubes' lives through their Release methods.
 */
#include "cubefile/CubeFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "compress/Lzw.h"
#include "foundation/FileWrite.h"

namespace panomix::test {

namespace {

// The first 16 RGB triples form ramps; entry 2, for example, is (32, 223, 16). The rest of the
// table stays zero, so with 256 entries the extra colours are black.
MapHolder SixteenColorsWithEntries(int entries) {
  std::uint8_t table[kColorTableSize] = {};
  for (int e = 0; e < 16; ++e) {
    table[3 * e] = static_cast<std::uint8_t>(e * 16);
    table[3 * e + 1] = static_cast<std::uint8_t>(255 - e * 16);
    table[3 * e + 2] = static_cast<std::uint8_t>(e * 8);
  }
  return MapHolder(new ColorMap(table, entries));
}

}  // namespace

MapHolder SixteenColors() {
  return SixteenColorsWithEntries(16);
}

MapHolder SixteenColorsIn256Entries() {
  return SixteenColorsWithEntries(kPaletteSize);
}

std::vector<std::uint8_t> TileBytes(CubeFormat format, int face, int tile, bool noise) {
  // Bytes per pixel times 64 x 64 pixels; a format of 3 bytes per pixel gives 12288.
  const std::size_t size = static_cast<std::size_t>(CubeFormatBytesPerPixel(format)) * 64 * 64;
  std::vector<std::uint8_t> bytes(size);
  // The seed depends on face and tile, so each noisy tile differs from the others.
  std::uint32_t state = static_cast<std::uint32_t>(face * 16 + tile + 1) * 2654435761u;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    const std::uint8_t value =
        noise ? static_cast<std::uint8_t>(state >> 16) : static_cast<std::uint8_t>(i / 512 + tile);
    // Smooth palette bytes are taken modulo 16 to stay within the 16 colours in use; noise keeps
    // every byte value.
    bytes[i] = CubeFormatLayout(format) == kLayoutPal8 && !noise ? value % 16 : value;
  }
  return bytes;
}

namespace {

bool Compresses(CubeFormat format) {
  // Relies on the LZW formats having consecutive codes from Pal8 to 888.
  return format >= kFormatCompressedLZWPal8 && format <= kFormatCompressedLZW888;
}

}  // namespace

void AddTiles(Cube& cube, int face, std::uint16_t mask, std::uint16_t noisyTiles) {
  // Faces are numbered from 1, so face 1 is faces[0].
  FaceTiles& tiles = cube.faces[face - 1];
  tiles.tileMask = mask;
  tiles.resolutionCodes = kAllAt64;
  for (int t = 0; t < kTilesPerFace; ++t) {
    // Fractal cubes keep the mask and resolution codes but get no tile bytes.
    if (!(mask & (1u << t)) || cube.format == kFormatCompressedFractalFIF) continue;
    std::vector<std::uint8_t> bytes = TileBytes(cube.format, face, t, (noisyTiles >> t) & 1u);
    auto size = static_cast<std::uint32_t>(bytes.size());
    if (Compresses(cube.format)) {
      std::vector<std::uint8_t> stream(bytes.size());
      const std::uint32_t compressed = LzwEncode(bytes.data(), stream.data(), size);
      // The encoding replaces the tile only when it is shorter; otherwise the tile is stored raw.
      if (compressed < size) {
        bytes.assign(stream.begin(), stream.begin() + compressed);
        size = compressed;
      }
    }
    // Memory comes from the cube's Alloc, so the cube's Free can release it, as SampleFile does.
    tiles.tileData[t] = static_cast<std::uint8_t*>(cube.Alloc(size));
    std::memcpy(tiles.tileData[t], bytes.data(), size);
    tiles.tileSize[t] = static_cast<std::int32_t>(size);
  }
}

CubeHolder MakeCube(CubeFormat format) {
  const Vector3 position{1.5f, 2, 3}, orientation{0, 0, -1}, up{0, 1, 0};
  return CubeHolder(new Cube(&position, &orientation, &up, format, 7));
}

std::vector<std::uint8_t> WriteCubeFile(ColorMap& map, const std::vector<Chunk>& chunks,
                                        int compressPalette) {
  std::FILE* f = std::tmpfile();
  WriteLE32(f, 1);
  WriteLE32(f, static_cast<std::uint32_t>(chunks.size()));
  // The colour map chunk comes right after the offset slots: 12 + 4 x 2 = byte 20 for two cubes.
  WriteLE32(f, static_cast<std::uint32_t>(12 + 4 * chunks.size()));
  WriteZeros(f, 4 * chunks.size());
  map.WriteChunk(f, compressPalette);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    // A cube's offset is known only once the chunks before it are written, so its slot is patched
    // by seeking back and then returning to the end.
    const long at = std::ftell(f);
    std::fseek(f, static_cast<long>(12 + 4 * i), SEEK_SET);
    WriteLE32(f, static_cast<std::uint32_t>(at));
    std::fseek(f, at, SEEK_SET);
    chunks[i].cube->WriteChunk(f, chunks[i].options);
  }
  // The position at the end is the file's length.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return bytes;
}

std::vector<std::uint8_t> TwoCubeFile() {
  MapHolder map = SixteenColors();
  CubeHolder first = MakeCube(kFormatUncompressed888);
  CubeHolder second = MakeCube(kFormatCompressedLZW565);
  for (int face = 1; face <= 6; ++face) {
    AddTiles(*first, face, 0xFFFF, 0x00F0);
    AddTiles(*second, face, 0x7FFF);
  }
  return WriteCubeFile(*map, {{first.get(), 0}, {second.get(), 0}});
}

}  // namespace panomix::test
