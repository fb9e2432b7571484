// Loading a cube from the reader into the renderer's tiles: colours as the reader decodes
// them, colour-key pixels as stripes in every format's form of the key, checkerboards for
// tiles without pixels.
#include "view/CubeFaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cubefile/CubeFileReader.h"
#include "cubefile/CubeFileTestSupport.h"
#include "cubefile/TileDecoder.h"

namespace panomix {
namespace {

struct KeyCase {
  CubeFormat format;
  std::vector<std::uint8_t> key;    // one pixel that is the colour key
  std::vector<std::uint8_t> plain;  // one pixel that is not
};

std::uint32_t Texel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::uint8_t rgb[3] = {r, g, b};
  return PackTexel(rgb);
}

std::vector<std::uint8_t> WriteOneTileCube(const KeyCase& c) {
  test::MapHolder map = test::SixteenColors();
  test::CubeHolder cube = test::MakeCube(c.format);
  // Noise does not compress: the LZW format keeps the converted bytes too.
  test::AddTiles(*cube, 1, 0x0001, 0x0001);
  const std::size_t bytes = c.key.size();
  std::uint8_t* tile = cube->faces[0].tileData[0];
  // Pixels 0 to 9 of the top row are the key, pixel 100 (row 1, column 36) is not.
  for (int i = 0; i < 10; ++i)
    std::memcpy(tile + i * bytes, c.key.data(), bytes);
  std::memcpy(tile + 100 * bytes, c.plain.data(), bytes);
  return test::WriteCubeFile(*map, {{cube.get(), 0}});
}

TEST(CubeFacesTest, KeyPixelsBecomeStripesAndOtherTilesCheckerboards) {
  const KeyCase cases[] = {
      {kFormatUncompressed888, {255, 0, 255}, {10, 20, 30}},
      {kFormatUncompressed8888, {255, 0, 255, 255}, {10, 20, 30, 255}},
      {kFormatUncompressed555, {0x1F, 0x7C}, {0x34, 0x12}},
      {kFormatUncompressed565, {0x1F, 0xF8}, {0x34, 0x12}},
      {kFormatUncompressed1555, {0x34, 0x12}, {0x34, 0x92}},
      {kFormatUncompressed4444, {0x23, 0x71}, {0x23, 0xF1}},
      {kFormatCompressedLZW565, {0x1F, 0xF8}, {0x34, 0x12}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(CubeFormatName(c.format));
    const std::vector<std::uint8_t> file = WriteOneTileCube(c);
    CubeFileReader reader;
    reader.Parse(file);
    ASSERT_TRUE(reader.Valid());
    ViewCube view;
    LoadViewCube(reader, reader.Cubes().front(), view);
    EXPECT_EQ(view.format, c.format);
    EXPECT_EQ(view.sourceTileSide, 64);

    const ViewTile& tile = view.tiles[0][0];
    ASSERT_TRUE(tile.hasPixels);
    ASSERT_EQ(tile.side, 64);
    EXPECT_FLOAT_EQ(tile.border, 1.0f);
    // Stripes four pixels wide along the diagonal: magenta, then near black.
    EXPECT_EQ(tile.texels[0], Texel(255, 0, 255));
    EXPECT_EQ(tile.texels[3], Texel(255, 0, 255));
    EXPECT_EQ(tile.texels[4], Texel(24, 24, 24));
    EXPECT_EQ(tile.texels[7], Texel(24, 24, 24));
    EXPECT_EQ(tile.texels[9], Texel(255, 0, 255));
    std::uint8_t plain[4];
    ASSERT_TRUE(StoredPixelsToRgba(c.format, c.plain.data(), 1, nullptr, plain));
    EXPECT_EQ(tile.texels[100], PackTexel(plain));

    for (int face = 0; face < kViewFaces; ++face) {
      for (int t = face == 0 ? 1 : 0; t < kViewTilesPerFace; ++t) {
        const ViewTile& empty = view.tiles[face][t];
        ASSERT_FALSE(empty.hasPixels);
        ASSERT_EQ(empty.side, kCheckerTileSide);
        EXPECT_NE(empty.texels[0], empty.texels[kCheckerSquare]);
        EXPECT_EQ(empty.texels[0], empty.texels[2 * kCheckerSquare]);
      }
    }
  }
}

TEST(CubeFacesTest, TilesThatCannotBeReadShowAsCheckerboards) {
  std::vector<std::uint8_t> file =
      WriteOneTileCube({kFormatUncompressed888, {255, 0, 255}, {10, 20, 30}});
  file.resize(file.size() - 100);
  CubeFileReader reader;
  reader.Parse(file);
  ASSERT_FALSE(reader.Valid());
  ASSERT_EQ(reader.Cubes().size(), 1u);
  ViewCube view;
  LoadViewCube(reader, reader.Cubes().front(), view);
  EXPECT_FALSE(view.tiles[0][0].hasPixels);
  EXPECT_EQ(view.tiles[0][0].side, kCheckerTileSide);
}

TEST(CubeFacesTest, BorderFollowsTheLargestStoredResolution) {
  test::MapHolder map = test::SixteenColors();
  test::CubeHolder cube = test::MakeCube(kFormatUncompressed888);
  test::AddTiles(*cube, 2, 0x0003);
  // Tile 1 of face 2 at 128: four 64 x 64 tiles' bytes.
  cube->faces[1].resolutionCodes = 0x55555559;
  std::vector<std::uint8_t> big(128 * 128 * 3, 77);
  cube->Free(cube->faces[1].tileData[1]);
  cube->faces[1].tileData[1] = static_cast<std::uint8_t*>(cube->Alloc(big.size()));
  std::memcpy(cube->faces[1].tileData[1], big.data(), big.size());
  cube->faces[1].tileSize[1] = static_cast<std::int32_t>(big.size());
  const std::vector<std::uint8_t> file = test::WriteCubeFile(*map, {{cube.get(), 0}});
  CubeFileReader reader;
  reader.Parse(file);
  ASSERT_TRUE(reader.Valid());
  ViewCube view;
  LoadViewCube(reader, reader.Cubes().front(), view);
  EXPECT_EQ(view.sourceTileSide, 128);
  EXPECT_EQ(view.tiles[1][1].side, 128);
  EXPECT_FLOAT_EQ(view.tiles[1][1].border, 1.0f);
  EXPECT_EQ(view.tiles[1][0].side, 64);
  EXPECT_FLOAT_EQ(view.tiles[1][0].border, 0.5f);
  EXPECT_EQ(view.PictureSide(), 4 * 126);
}

}  // namespace
}  // namespace panomix
