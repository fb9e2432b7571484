// The tile decoder on small files written by the chunk writers: the channels and alpha of
// every storage format, what each tile of a face gives, and faces drawn from their tiles.
#include "cubefile/TileDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cubefile/CubeFileReader.h"
#include "cubefile/CubeFileTestSupport.h"

namespace panomix {
namespace {

using test::AddTiles;
using test::CubeHolder;
using test::MakeCube;
using test::MapHolder;
using test::SixteenColors;
using test::TileBytes;
using test::WriteCubeFile;

TEST(TileDecoderTest, StoredPixelsBecomeChannelsByBitPositionAndTheKeyTransparent) {
  const std::uint8_t colors[kPaletteSize][3] = {{0, 0, 0}, {10, 20, 30}, {255, 0, 255}};
  struct Case {
    CubeFormat format;
    std::vector<std::uint8_t> stored;
    std::vector<std::uint8_t> rgba;
  };
  const std::vector<Case> cases = {
      {kFormatUncompressed555, {0xFF, 0x7F}, {248, 248, 248, 255}},
      {kFormatCompressedLZW555, {0x1F, 0xFC}, {248, 0, 248, 255}},  // bit 15 is no colour
      {kFormatUncompressed555, {0x1F, 0x7C}, {248, 0, 248, 0}},     // the key word
      {kFormatUncompressed565, {0xFF, 0xFF}, {248, 252, 248, 255}},
      {kFormatUncompressed565, {0x20, 0x00}, {0, 4, 0, 255}},
      {kFormatUncompressed565, {0x1F, 0xF8}, {248, 0, 248, 0}},
      {kFormatUncompressed1555, {0x00, 0x84}, {8, 0, 0, 255}},
      {kFormatUncompressed1555, {0x00, 0x04}, {8, 0, 0, 0}},  // alpha bit clear
      {kFormatUncompressed4444, {0x21, 0xF3}, {48, 32, 16, 255}},
      {kFormatUncompressed4444, {0x21, 0x83}, {48, 32, 16, 255}},  // alpha nibble 8
      {kFormatUncompressed4444, {0x21, 0x73}, {48, 32, 16, 0}},    // alpha nibble 7
      {kFormatUncompressed888, {1, 2, 3}, {1, 2, 3, 255}},
      {kFormatUncompressed888, {255, 0, 255}, {255, 0, 255, 0}},
      {kFormatUncompressed8888, {1, 2, 3, 4}, {1, 2, 3, 255}},
      {kFormatUncompressed8888, {255, 0, 255, 255}, {255, 0, 255, 0}},
      {kFormatUncompressedPal8, {1}, {10, 20, 30, 255}},
      {kFormatUncompressedPal8, {2}, {255, 0, 255, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> rgba(4);
    ASSERT_TRUE(StoredPixelsToRgba(c.format, c.stored.data(), 1, colors, rgba.data())) << c.format;
    EXPECT_EQ(rgba, c.rgba) << c.format;
  }
  std::uint8_t rgba[4];
  const std::uint8_t index = 0;
  EXPECT_FALSE(StoredPixelsToRgba(kFormatCompressedLZWPal8, &index, 1, nullptr, rgba));
  EXPECT_FALSE(StoredPixelsToRgba(kFormatCompressedFractalFIF, &index, 1, colors, rgba));
  EXPECT_FALSE(StoredPixelsToRgba(99, &index, 1, colors, rgba));
}

// Face 1 of a 565 cube: tile 0 stored, tile 1 stored but cut off by the end of the file,
// the others left out by the mask.
TEST(TileDecoderTest, EachTileSaysWhetherItHasPixelsIsLeftOutOrCannotBeRead) {
  MapHolder map = SixteenColors();
  CubeHolder cube = MakeCube(kFormatUncompressed565);
  AddTiles(*cube, 1, 0x0003);
  std::vector<std::uint8_t> file = WriteCubeFile(*map, {{cube.get(), 0}});
  file.resize(file.size() - 1);
  CubeFileReader reader;
  reader.Parse(file);
  ASSERT_EQ(reader.Cubes().size(), 1u);
  const CubeFileCube& read = reader.Cubes()[0];
  TileDecoder decoder(reader);
  DecodedFace face;
  decoder.DecodeFace(read, 1, face);

  EXPECT_EQ(face.tiles[0].state, TileState::kPixels);
  EXPECT_EQ(face.tiles[0].side, 64);
  ASSERT_EQ(face.tiles[0].rgba.size(), 64u * 64 * 4);
  std::vector<std::uint8_t> expected(64 * 64 * 4);
  const std::vector<std::uint8_t> stored = TileBytes(kFormatUncompressed565, 1, 0, false);
  ASSERT_TRUE(
      StoredPixelsToRgba(kFormatUncompressed565, stored.data(), 64 * 64, nullptr, expected.data()));
  EXPECT_EQ(face.tiles[0].rgba, expected);

  EXPECT_EQ(face.tiles[1].state, TileState::kUnreadable);
  EXPECT_EQ(face.tiles[1].side, 64);
  EXPECT_TRUE(face.tiles[1].rgba.empty());
  for (int t = 2; t < kTilesPerFace; ++t) {
    EXPECT_EQ(face.tiles[t].state, TileState::kNotStored) << t;
    EXPECT_TRUE(face.tiles[t].rgba.empty()) << t;
  }
  DecodedTile outside;
  EXPECT_EQ(decoder.DecodeTile(read, 7, 0, outside), TileState::kUnreadable);
  EXPECT_EQ(decoder.DecodeTile(read, 1, 16, outside), TileState::kUnreadable);
}

TEST(TileDecoderTest, PaletteTilesWithoutAReadableColourTableCannotBeRead) {
  MapHolder map = SixteenColors();
  CubeHolder cube = MakeCube(kFormatUncompressedPal8);
  AddTiles(*cube, 1, 0x0001);
  std::vector<std::uint8_t> file = WriteCubeFile(*map, {{cube.get(), 0}}, /*compress=*/1);
  CubeFileReader intact;
  intact.Parse(file);
  ASSERT_TRUE(intact.Valid());
  TileDecoder good(intact);
  DecodedTile decoded;
  EXPECT_EQ(good.DecodeTile(intact.Cubes()[0], 1, 0, decoded), TileState::kPixels);

  // The colour table's LZW stream (after the chunk's 12-byte header and the table's
  // stored length) with a length word that is not its stored length.
  ASSERT_TRUE(intact.Palette().tables[0].lzw);
  file[intact.ColorMapOffsets()[0] + 16] ^= 1;
  CubeFileReader reader;
  reader.Parse(file);
  ASSERT_FALSE(reader.Palette().colorsUsable);
  ASSERT_FALSE(reader.Cubes().empty());
  TileDecoder decoder(reader);
  EXPECT_EQ(decoder.DecodeTile(reader.Cubes()[0], 1, 0, decoded), TileState::kUnreadable);
}

TEST(TileDecoderTest, FacesScaleTilesUpAndChequerTheRest) {
  MapHolder map = SixteenColors();
  CubeHolder cube = MakeCube(kFormatUncompressed888);
  AddTiles(*cube, 1, 0x0003);
  cube->faces[0].resolutionCodes = 0x55555559;  // tile 0 at 64, tile 1 at 128
  std::vector<std::uint8_t> tile1(128 * 128 * 3);
  for (std::size_t i = 0; i < tile1.size(); ++i)
    tile1[i] = static_cast<std::uint8_t>(i * 7);
  cube->Free(cube->faces[0].tileData[1]);
  cube->faces[0].tileData[1] = static_cast<std::uint8_t*>(cube->Alloc(tile1.size()));
  std::memcpy(cube->faces[0].tileData[1], tile1.data(), tile1.size());
  cube->faces[0].tileSize[1] = static_cast<std::int32_t>(tile1.size());
  const std::vector<std::uint8_t> file = WriteCubeFile(*map, {{cube.get(), 0}});
  CubeFileReader reader;
  reader.Parse(file);
  ASSERT_TRUE(reader.Valid());
  const CubeFileCube& read = reader.Cubes()[0];
  TileDecoder decoder(reader);

  ASSERT_EQ(FaceImageSide(read, 1), 512);
  FaceImage face;
  ASSERT_TRUE(AssembleFace(decoder, read, 1, 512, face));
  EXPECT_EQ(face.drawnTiles, 0x0003);
  const auto pixel = [&](int x, int y) {
    const std::uint8_t* p = &face.rgb[(static_cast<std::size_t>(y) * 512 + x) * 3];
    return std::vector<std::uint8_t>(p, p + 3);
  };
  const std::vector<std::uint8_t> tile0 = TileBytes(kFormatUncompressed888, 1, 0, false);
  const auto source0 = [&](int x, int y) {
    const std::uint8_t* p = &tile0[(static_cast<std::size_t>(y) * 64 + x) * 3];
    return std::vector<std::uint8_t>(p, p + 3);
  };
  // Tile 0 (64) doubled in both directions; tile 1 (128) as it is.
  EXPECT_EQ(pixel(0, 0), source0(0, 0));
  EXPECT_EQ(pixel(1, 1), source0(0, 0));
  EXPECT_EQ(pixel(127, 127), source0(63, 63));
  EXPECT_EQ(pixel(126, 40), source0(63, 20));
  EXPECT_EQ(pixel(128 + 5, 9),
            std::vector<std::uint8_t>(&tile1[(9 * 128 + 5) * 3], &tile1[(9 * 128 + 5) * 3] + 3));
  // Tile 2 is not stored: squares of 16 pixels alternate, the first one dark.
  EXPECT_EQ(pixel(256, 0), std::vector<std::uint8_t>(3, kFaceCheckerLevels.even));
  EXPECT_EQ(pixel(256 + 16, 0), std::vector<std::uint8_t>(3, kFaceCheckerLevels.odd));
  EXPECT_EQ(pixel(256, 0), pixel(256 + 16, 16));

  // A side whose quarter is no multiple of a tile's resolution cannot be drawn.
  EXPECT_FALSE(AssembleFace(decoder, read, 1, 256, face));
  EXPECT_FALSE(AssembleFace(decoder, read, 1, 514, face));
  EXPECT_FALSE(AssembleFace(decoder, read, 7, 512, face));
  ASSERT_TRUE(AssembleFace(decoder, read, 1, 1024, face));
  EXPECT_EQ(face.rgb.size(), 1024u * 1024 * 3);
}

}  // namespace
}  // namespace panomix
