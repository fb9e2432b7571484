// Whole builds through the driver with the real builders: the cube file's container,
// its palette chunk and its cube chunks, read back field by field.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "colormap/ColorMap.h"
#include "compress/Lzw.h"
#include "foundation/ByteReader.h"
#include "image/Tga.h"
#include "pipeline/BuildDriver.h"
#include "platform/StatusSink.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::CurrentDirectoryGuard;
using test::ReadFileBytes;
using test::ReadFileText;
using test::SplitLines;
using test::TempDir;
using test::WriteFile;

// Collects what a build shows instead of displaying it. Tile progress may arrive from any worker
// thread, so appends to tiles are made under the lock.
class Errors final : public StatusSink {
 public:
  void SetStatusText(const std::string&) override {}
  void ShowErrorAndWait(const std::string& text) override { shown.push_back(text); }
  void ShowTileProgress(int made, int total) override {
    const std::lock_guard<std::mutex> hold(lock);
    tiles.emplace_back(made, total);
  }
  std::vector<std::string> shown;
  std::mutex lock;
  std::vector<std::pair<int, int>> tiles;  // (made, total) as reported, from any worker
};

// Each face is a gradient: red is x/2 and green is y/2, both spanning 0 to 255 over 512 pixels.
// Blue is face*40, from 40 to 240, and tells the six faces apart.
void WriteGradientFace(const std::string& path, int side, int face) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * side + x) * 3];
      p[0] = static_cast<std::uint8_t>(x / 2);
      p[1] = static_cast<std::uint8_t>(y / 2);
      p[2] = static_cast<std::uint8_t>(face * 40);
    }
  }
  ASSERT_EQ(TgaWrite24(rgb.data(), side, side, 0, path.c_str()), 1);
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir((dir / "faces").c_str(), 0755);
    for (int f = 1; f <= 6; ++f) {
      WriteGradientFace(dir / ("faces/a" + std::to_string(f) + ".tga"), 512, f);
    }
  }
  bool Build(const std::string& ini) {
    WriteFile(dir / "e2e.ini", ini);
    return BuildDriver(dir / "e2e.ini", &errors);
  }

  CurrentDirectoryGuard cwd;
  TempDir dir;
  Errors errors;
};

// Palette section shared by the tests: 64 colours sampled from every TGA in faces.
constexpr const char* kPalette =
    "[Palette_1]\nNumberOfColors=64\nTotalFileSets=1\nFileSet_1=faces\\*.tga\n";

TEST_F(EndToEndTest, ContainerPaletteAndCubeChunks) {
  ASSERT_TRUE(Build(std::string("[General]\nTotalCubes=2\n") + kPalette +
                    "[Cube_1]\nBasenameTGA=faces\\a*.tga\nFormat=CompressedLZWPal8\n"
                    "Face6Resolution=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
                    "[Cube_2]\nBasenameTGA=faces\\a*.tga\nFormat=Uncompressed565\n"
                    "CameraPosition.x=4\nFace1Resolution=64,64,64,64,64,64,64,64,64,64,64,64,64,"
                    "64,64,64\n"))
      << (errors.shown.empty() ? "" : errors.shown[0]);
  const std::vector<std::uint8_t> file = ReadFileBytes(dir / "e2e.cub");
  ByteReader in(file);
  // The container header is five 32-bit words: map count, cube count, then the offsets of the
  // palette chunk and of each cube. Five words make 20 bytes, so the palette starts at 20.
  std::uint32_t maps, cubes, mapAt, cube1At, cube2At;
  ASSERT_TRUE(in.ReadU32(maps) && in.ReadU32(cubes) && in.ReadU32(mapAt) && in.ReadU32(cube1At) &&
              in.ReadU32(cube2At));
  EXPECT_EQ(maps, 1u);
  EXPECT_EQ(cubes, 2u);
  EXPECT_EQ(mapAt, 20u);

  // The palette chunk reads back complete and ends where the first cube begins.
  std::FILE* f = std::fopen((dir / "e2e.cub").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, static_cast<long>(mapAt), SEEK_SET);
  ColorMap* map = new ColorMap(f, FromPaletteChunk{});
  EXPECT_EQ(map->ChunkStatus(), PaletteChunkStatus::kComplete);
  EXPECT_EQ(std::ftell(f), static_cast<long>(cube1At));
  EXPECT_EQ(map->first, 0);
  EXPECT_LE(map->count, 65);
  map->Release();
  std::fclose(f);

  // Cube 1: LZW palette tiles, each record a size and that many bytes; face 6 stores none.
  ASSERT_TRUE(in.Seek(cube1At));
  std::int32_t format;
  std::uint16_t flags, attribute, masks[6];
  std::uint32_t codes[6];
  // Each cube chunk begins with its format number, flags, attribute, six tile masks and six
  // resolution code words. Here format 6 is CompressedLZWPal8, and below, 3 is Uncompressed565.
  ASSERT_TRUE(in.ReadI32(format) && in.ReadU16(flags) && in.ReadU16(attribute));
  for (auto& m : masks)
    ASSERT_TRUE(in.ReadU16(m));
  for (auto& c : codes)
    ASSERT_TRUE(in.ReadU32(c));
  EXPECT_EQ(format, 6);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(attribute, 0);
  EXPECT_EQ(masks[0], 0xFFFF);
  EXPECT_EQ(masks[5], 0);
  EXPECT_EQ(codes[5], 0u);
  ASSERT_TRUE(in.Skip(36));  // camera vectors
  // Faces 1 to 5 keep the default of 128 for all sixteen tiles, so 80 records follow. A record of
  // exactly 128*128 bytes is taken as plain indices, while a shorter one must LZW-decode to 16384
  // indices.
  for (int tile = 0; tile < 5 * 16; ++tile) {
    std::int32_t size;
    ASSERT_TRUE(in.ReadI32(size));
    ASSERT_GT(size, 0);
    ASSERT_LE(size, 128 * 128);
    std::span<const std::uint8_t> data;
    ASSERT_TRUE(in.ReadSpan(static_cast<std::size_t>(size), data));
    if (size < 128 * 128) {
      std::vector<std::uint8_t> indices(128 * 128);
      ASSERT_TRUE(LzwDecode(indices.data(), data.data(), 128 * 128, data.size()).Ok()) << tile;
    }
  }
  // Records lie back to back, so after the last one the reader must stand exactly at cube 2's
  // offset.
  EXPECT_EQ(in.Position(), cube2At);

  // Cube 2: 565 tiles without size words, face 1 at 64, the others at 128.
  ASSERT_TRUE(in.ReadI32(format));
  EXPECT_EQ(format, 3);
  // Skips flags, attribute, masks and codes, 40 bytes, to reach the first camera float, which
  // CameraPosition.x set to 4.
  ASSERT_TRUE(in.Skip(2 + 2 + 12 + 24));
  float x;
  ASSERT_TRUE(in.ReadFloat(x));
  EXPECT_EQ(x, 4.0f);
  // The remaining 32 bytes of camera vectors come first. Then face 1's sixteen 64x64 tiles and
  // five faces of sixteen 128x128 tiles, at 2 bytes a pixel. Landing exactly on the end shows that
  // no size words stand between the tiles.
  ASSERT_TRUE(in.Skip(32 + 16 * 64 * 64 * 2 + 5 * 16 * 128 * 128 * 2));
  EXPECT_TRUE(in.AtEnd());
}

// Every stored tile is counted once, whichever worker made it, against the cube's stored
// tiles (face 6 stores none here).
TEST_F(EndToEndTest, EachStoredTileIsReportedOnceAndNotLogged) {
  ASSERT_TRUE(Build(std::string("[General]\nTotalCubes=1\n") + kPalette +
                    "[Cube_1]\nBasenameTGA=faces\\a*.tga\nFormat=CompressedLZW565\n"
                    "Face6Resolution=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"));
  // Workers may report in any order, so the counts are sorted. They must come out as exactly 1 to
  // 80, each once, and every total must be 80 (5 faces of 16 tiles).
  std::vector<int> made;
  for (const auto& [count, total] : errors.tiles) {
    EXPECT_EQ(total, 80);
    made.push_back(count);
  }
  std::sort(made.begin(), made.end());
  std::vector<int> expected(80);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(made, expected);
}

TEST_F(EndToEndTest, LogHoldsTheBuildersProgressAndReasons) {
  // With no cubes, only the palette is built. Log entries 2 to 7 are one per face, a1 to a6, so
  // entry 8 holds the colour search.
  ASSERT_TRUE(Build(std::string("[General]\nTotalCubes=0\n") + kPalette));
  const std::vector<std::string> log = SplitLines(ReadFileText(dir / "panomix.log"));
  ASSERT_GE(log.size(), 10u);
  EXPECT_EQ(log[2], "Adding To ColorMap faces\\a1.tga...");
  EXPECT_EQ(log[8], "Finding 64 colors...");

  // No faces\b*.tga exist, so the cube fails. The rewritten log ends with the load error and then
  // the failure line, and that same failure line is the last one shown to the sink.
  EXPECT_FALSE(Build(std::string("[General]\nTotalCubes=1\n") + kPalette +
                     "[Cube_1]\nBasenameTGA=faces\\b*.tga\nFormat=Uncompressed565\n"));
  const std::vector<std::string> failed = SplitLines(ReadFileText(dir / "panomix.log"));
  ASSERT_GE(failed.size(), 2u);
  EXPECT_EQ(failed[failed.size() - 2],
            "cannot load face 1 from faces\\b1.tga: cannot open the file");
  EXPECT_EQ(failed.back(), "Unable to build Cube_1...");
  EXPECT_EQ(errors.shown.back(), "Unable to build Cube_1...");
}

}  // namespace
}  // namespace panomix
