/*
 * Checks the bytes Cube::WriteChunk produces by writing cubes into temporary files and reading
 * them back. Each chunk opens with an 80-byte header: format word, flags word, default tile
 * attribute, six 16-bit tile masks, six 32-bit resolution codes, then camera position, orientation
 * and up as floats. Tile attributes (192 bytes) and a table of 96 tile offsets may follow, then
 * one record per stored tile. A record has a leading size word only for formats 5 to 9, and with
 * alignment each record fills a 2048-byte multiple. The alignment helpers and Cube's constructor,
 * attribute setters and allocation accounting are checked as well.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cubefile/Cube.h"
#include "foundation/Endian.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using File = test::FilePtr;

// Flushes first so buffered bytes reach the file, and takes the size from the current position.
std::vector<std::uint8_t> Contents(std::FILE* f) {
  std::fflush(f);
  const long end = std::ftell(f);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
  std::rewind(f);
  if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) ADD_FAILURE();
  // Seeks back to the end so that later writes append instead of overwriting the start.
  std::fseek(f, end, SEEK_SET);
  return bytes;
}

// A cube whose stored tiles hold `size` bytes of the value (face * 16 + tile).
Cube* MakeCube(std::int32_t format, std::int32_t size, std::uint16_t face6Mask = 0xFFFF) {
  const Vector3 position{1, 2, 3}, orientation{0, 0, 1}, up{0, 1, 0};
  Cube* cube = new Cube(&position, &orientation, &up, format, 0);
  for (int f = 0; f < kFacesPerCube; ++f) {
    FaceTiles& face = cube->faces[f];
    // Only face 6 (index 5) takes the given mask, so a test can empty or thin out one face.
    face.tileMask = f == 5 ? face6Mask : 0xFFFF;
    face.resolutionCodes = 0xAAAAAAAA;
    for (int t = 0; t < kTilesPerFace; ++t) {
      // A size of 0 leaves every tile without data, which is how fractal records are made.
      if (!(face.tileMask & (1u << t)) || size == 0) continue;
      face.tileSize[t] = size;
      // Tile memory comes from the cube's Alloc, so GetTotalBytes counts it and Release gives it
      // back.
      face.tileData[t] = static_cast<std::uint8_t*>(cube->Alloc(static_cast<std::size_t>(size)));
      // The fill value tells which record a byte came from: face 6 tile 15 gives 5 * 16 + 15 = 95.
      std::memset(face.tileData[t], f * 16 + t, static_cast<std::size_t>(size));
    }
  }
  return cube;
}

TEST(CubeChunkTest, HeaderFieldsInOrder) {
  File f(std::tmpfile());
  Cube* cube = MakeCube(3, 8);
  cube->defaultTileAttribute = 0x1234;
  cube->faces[2].tileMask = 0x8001;
  cube->faces[2].resolutionCodes = 0x80000000;
  cube->WriteChunk(f.get(), 0);
  const std::vector<std::uint8_t> bytes = Contents(f.get());
  EXPECT_EQ(LoadLE32(&bytes[0]), 3u);
  EXPECT_EQ(LoadLE16(&bytes[4]), 0u);
  EXPECT_EQ(LoadLE16(&bytes[6]), 0x1234u);
  // Masks are 16-bit words from byte 8, so face 3 (index 2) is at 12. Resolution codes are 32-bit
  // words from byte 20, so face 3's is at 28.
  EXPECT_EQ(LoadLE16(&bytes[8 + 2 * 2]), 0x8001u);
  EXPECT_EQ(LoadLE32(&bytes[20 + 2 * 4]), 0x80000000u);
  // Floats start at 44: position x, y, z at 44, 48, 52, orientation at 56 to 67, up at 68 to 79.
  EXPECT_EQ(LoadLEFloat(&bytes[44]), 1.0f);
  EXPECT_EQ(LoadLEFloat(&bytes[52]), 3.0f);
  EXPECT_EQ(LoadLEFloat(&bytes[64]), 1.0f);  // orientation z
  EXPECT_EQ(LoadLEFloat(&bytes[72]), 1.0f);  // up y
  cube->Release();
}

TEST(CubeChunkTest, Uncompressed565AllTilesAtResolution128) {
  File f(std::tmpfile());
  Cube* cube = MakeCube(3, 128 * 128 * 2);
  cube->WriteChunk(f.get(), 0);
  const std::vector<std::uint8_t> bytes = Contents(f.get());
  // 6 faces of 16 tiles, each 128 x 128 two-byte pixels or 32768 bytes, directly after the header.
  ASSERT_EQ(bytes.size(), 80u + 96u * 32768u);
  EXPECT_EQ(bytes[80], 0);                         // face 1 tile 0
  EXPECT_EQ(bytes[80 + 32768], 1);                 // face 1 tile 1, no size word before
  EXPECT_EQ(bytes[80 + 95 * 32768], 5 * 16 + 15);  // face 6 tile 15
  cube->Release();
}

TEST(CubeChunkTest, SizeWordsOnlyForCodesFiveToNine) {
  for (std::int32_t format = 1; format <= 15; ++format) {
    File f(std::tmpfile());
    Cube* cube = MakeCube(format, 10);
    cube->WriteChunk(f.get(), 0);
    const std::vector<std::uint8_t> bytes = Contents(f.get());
    // Formats 5 to 9 add a 4-byte size word, making a record 14 bytes, so the second record's size
    // word is at 80 + 14 = 94.
    const bool sized = format >= 5 && format <= 9;
    ASSERT_EQ(bytes.size(), 80u + 96u * (sized ? 14u : 10u)) << format;
    if (sized) {
      EXPECT_EQ(LoadLE32(&bytes[80]), 10u);
      EXPECT_EQ(bytes[84], 0);
      EXPECT_EQ(LoadLE32(&bytes[94]), 10u);
      EXPECT_EQ(bytes[98], 1);
    }
    cube->Release();
  }
}

TEST(CubeChunkTest, FractalTilesAreFourZeroBytes) {
  File f(std::tmpfile());
  Cube* cube = MakeCube(5, 0);
  cube->WriteChunk(f.get(), 0);
  const std::vector<std::uint8_t> bytes = Contents(f.get());
  // Each of the 96 records is only its size word, which holds zero.
  ASSERT_EQ(bytes.size(), 80u + 96u * 4u);
  for (std::size_t i = 80; i < bytes.size(); ++i)
    ASSERT_EQ(bytes[i], 0) << i;
  cube->Release();
}

TEST(CubeChunkTest, FaceWithoutTilesContributesNothingButItsHeaderFields) {
  File f(std::tmpfile());
  Cube* cube = MakeCube(4, 16, 0);
  cube->WriteChunk(f.get(), 0);
  const std::vector<std::uint8_t> bytes = Contents(f.get());
  // Face 6's empty mask drops its 16 records, leaving 80. Its mask and resolution code still take
  // their header places at bytes 18 and 40.
  ASSERT_EQ(bytes.size(), 80u + 80u * 16u);
  EXPECT_EQ(LoadLE16(&bytes[8 + 5 * 2]), 0u);
  EXPECT_EQ(LoadLE32(&bytes[20 + 5 * 4]), 0xAAAAAAAAu);
  EXPECT_EQ(bytes.back(), 4 * 16 + 15);  // face 5 tile 15 ends the chunk
  cube->Release();
}

TEST(CubeChunkTest, TileAttributesFollowCameraWhenFlagged) {
  File f(std::tmpfile());
  Cube* cube = MakeCube(4, 1);
  cube->flags = kChunkTileAttributes;
  // Arguments after the face are column then row, so (3, 3) is tile 3 * 4 + 3 = 15 of face 6.
  cube->SetFaceAttributes(1, 7);
  cube->SetTileAttribute(6, 3, 3, 9);  // face 6, tile 15
  cube->WriteChunk(f.get(), 0);
  const std::vector<std::uint8_t> bytes = Contents(f.get());
  // 80 header bytes plus 6 * 16 two-byte attributes make 272, then come 96 one-byte records.
  ASSERT_EQ(bytes.size(), 272u + 96u);
  EXPECT_EQ(LoadLE16(&bytes[4]), 4u);
  EXPECT_EQ(LoadLE16(&bytes[80]), 7u);
  EXPECT_EQ(LoadLE16(&bytes[80 + 15 * 2]), 7u);
  EXPECT_EQ(LoadLE16(&bytes[80 + 16 * 2]), 0u);
  // Face 6 tile 15 has the last attribute: 80 + (5 * 16 + 15) * 2 = 270.
  EXPECT_EQ(LoadLE16(&bytes[270]), 9u);
  cube->Release();
}

TEST(CubeChunkTest, OffsetTableAndAlignmentFromPosition5000) {
  File f(std::tmpfile());
  std::vector<std::uint8_t> lead(5000, 0xEE);
  std::fwrite(lead.data(), 1, lead.size(), f.get());
  Cube* cube = MakeCube(6, 100, 0x0001);  // face 6 stores tile 0 only
  cube->faces[0].tileMask = 0x0006;       // face 1 stores tiles 1 and 2
  cube->WriteChunk(f.get(), kChunkOffsetTable | kChunkAligned);
  const std::vector<std::uint8_t> bytes = Contents(f.get());

  // The flags word holds the two options passed to WriteChunk, read as 3.
  EXPECT_EQ(LoadLE16(&bytes[5004]), 3u);
  const auto entry = [&](int face, int tile) {
    // Entries are 32-bit absolute file positions, in face-then-tile order, right after the 80-byte
    // header.
    return LoadLE32(&bytes[5080 + 4 * (16 * (face - 1) + tile)]);
  };
  // The 96 entries end at 5080 + 384 = 5464, and zeros run to 6144, the next multiple of 2048.
  for (std::size_t i = 5464; i < 6144; ++i)
    ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(entry(1, 0), 6144u);  // not stored: where the next record begins
  EXPECT_EQ(entry(1, 1), 6144u);
  EXPECT_EQ(LoadLE32(&bytes[6144]), 100u);
  EXPECT_EQ(bytes[6148], 1);
  // The first record uses only 4 + 100 bytes, but the next one starts 2048 later: 6144 + 2048 =
  // 8192.
  EXPECT_EQ(entry(1, 2), 8192u);
  EXPECT_EQ(entry(2, 0), 10240u);  // each record padded to the next multiple of 2048
  // Faces 2 to 5 store all 64 of their tiles in 2048-byte slots before face 6 tile 0.
  EXPECT_EQ(entry(6, 0), 10240u + 2048u * 16u * 4u);
  // A tile that is not stored and comes after the last record points at the file's end.
  EXPECT_EQ(entry(6, 15), bytes.size());
  EXPECT_EQ(bytes.size() % 2048, 0u);
  cube->Release();
}

TEST(CubeChunkTest, PadAndSkipToAlignment) {
  // Pairs of a start position and the multiple of 2048 that both helpers must reach. Aligned
  // starts stay put.
  const std::pair<long, long> cases[] = {{0, 0}, {2048, 2048}, {2049, 4096}, {4097, 6144}};
  for (const auto& [start, aligned] : cases) {
    File f(std::tmpfile());
    std::vector<std::uint8_t> lead(static_cast<std::size_t>(start), 1);
    std::fwrite(lead.data(), 1, lead.size(), f.get());
    PadToAlignment(f.get());
    EXPECT_EQ(std::ftell(f.get()), aligned) << start;
    // SkipToAlignment, sent back to the start, must seek over the same bytes that PadToAlignment
    // wrote.
    std::fseek(f.get(), start, SEEK_SET);
    SkipToAlignment(f.get());
    EXPECT_EQ(std::ftell(f.get()), aligned) << start;
  }
}

TEST(CubeTest, ConstructionDefaultsAndAttributeSetters) {
  Cube* cube = new Cube(nullptr, nullptr, nullptr, 6, 0);
  EXPECT_EQ(cube->format, 6);
  EXPECT_EQ(cube->flags, 0);
  EXPECT_EQ(cube->defaultTileAttribute, 0);
  EXPECT_EQ(cube->cameraOrientation.z, 0.0f);
  EXPECT_EQ(cube->faces[3].tileAttribute[7], 0);
  const std::uint16_t values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  cube->SetFaceAttributes(2, values);
  // Column 1, row 2 is tile 2 * 4 + 1 = 9 of face 2.
  cube->SetTileAttribute(2, 1, 2, 99);  // tile 9
  cube->SetTileAttribute(7, 0, 0, 99);  // no face 7: ignored
  EXPECT_EQ(cube->faces[1].tileAttribute[8], 9);
  EXPECT_EQ(cube->faces[1].tileAttribute[9], 99);
  // The total rises by exactly what Alloc hands out.
  const std::int32_t total = BaseObject::GetTotalBytes();
  cube->faces[0].tileData[0] = static_cast<std::uint8_t*>(cube->Alloc(1000));
  EXPECT_EQ(BaseObject::GetTotalBytes(), total + 1000);
  const std::int32_t withCube = BaseObject::GetTotalBytes();
  cube->Release();  // gives back its tiles and itself
  // Release returns the tile's 1000 bytes and sizeof(Cube) for the object itself.
  EXPECT_EQ(BaseObject::GetTotalBytes(), withCube - 1000 - static_cast<std::int32_t>(sizeof(Cube)));
}

}  // namespace
}  // namespace panomix
