/*
 * Tests CubeBuilder::Build, which reads a Cube_1 section through a BuildContext and loads the six
 * TGA faces named by its BasenameTGA pattern. It cuts each face into kTilesPerFace tiles and
 * stores them in a Cube in the section's Format. The fixture writes faces into one TempDir and
 * points the current directory at another, so face paths must resolve from the INI file's folder.
 * One BuildContext serves every build of a test, so its tiling scratch carries over. Each Build
 * rewrites c.ini and calls LoadIni first; a refusal returns null and leaves the reason in
 * context.message, which the tests compare word for word.
 */
#include "pipeline/CubeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colormap/ColorMap.h"
#include "compress/Lzw.h"
#include "cubefile/Cube.h"
#include "foundation/MessageBuffer.h"
#include "image/Tga.h"
#include "image/TgaMemory.h"
#include "pipeline/BuildContext.h"
#include "pipeline/TilingScratch.h"
#include "pixel/Convert.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

using test::CurrentDirectoryGuard;
using test::TempDir;
using test::WriteFile;

using CubePtr = test::Held<Cube>;
using MapPtr = test::Held<ColorMap>;

// A small palette: a grey ramp, so that any colour has a near entry.
MapPtr GreyMap() {
  // 64 grey entries at 0, 4, ... 252; the rest of the table stays zero.
  std::vector<std::uint8_t> table(kColorTableSize, 0);
  for (int e = 0; e < 64; ++e) {
    table[3 * e] = table[3 * e + 1] = table[3 * e + 2] = static_cast<std::uint8_t>(e * 4);
  }
  return MapPtr(new ColorMap(table.data(), 64));
}

// Pixels of a face: a smooth pattern unique to the face, or noise.
std::vector<std::uint8_t> FacePixels(int side, int face, bool noise) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
  // Noise steps a linear congruential generator seeded with face * 7919 and keeps the top byte of
  // each step, so each face gets its own noise that repeats from run to run.
  std::uint32_t seed = static_cast<std::uint32_t>(face) * 7919u;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * side + x) * 3];
      if (noise) {
        for (int c = 0; c < 3; ++c) {
          seed = seed * 1664525u + 1013904223u;
          p[c] = static_cast<std::uint8_t>(seed >> 24);
        }
      } else {
        // Red follows x, green follows y, and blue is face * 40 (face 6 gives 240), so no two
        // faces match.
        p[0] = static_cast<std::uint8_t>(x * 255 / side);
        p[1] = static_cast<std::uint8_t>(y * 255 / side);
        p[2] = static_cast<std::uint8_t>(face * 40);
      }
    }
  }
  return rgb;
}

// The 555 words of red-green-blue pixels: the top five bits of each channel.
std::vector<std::uint16_t> To555(const std::vector<std::uint8_t>& rgb) {
  // One 16-bit word per 3-byte pixel, converted as a single row as wide as the pixel count.
  std::vector<std::uint16_t> words(rgb.size() / 3);
  const auto pixels = static_cast<std::int32_t>(words.size());
  ConvertPixels(PixelView{words.data(), pixels, 1, pixels, kLayout555},
                ConstPixelView{rgb.data(), pixels, 1, pixels, kLayout888}, ConvertOptions{});
  return words;
}

class CubeBuilderTest : public ::testing::Test {
 protected:
  // Face paths start from the INI file's folder, wherever the current directory is.
  void SetUp() override { SetCurrentDirectory(elsewhere.Path()); }

  // Faces faces/f1.tga ... f6.tga of `side` pixels; `sides` overrides single faces.
  void WriteFaces(int side, int bits = 24, bool noise = false) {
    ::mkdir((dir / "faces").c_str(), 0755);
    for (int f = 1; f <= 6; ++f)
      WriteFace(f, side, bits, noise);
  }
  void WriteFace(int face, int side, int bits, bool noise = false, int height = 0) {
    const std::string path = dir / ("faces/f" + std::to_string(face) + ".tga");
    // A height of 0 means square; a smaller height keeps only the first rows of the square
    // pattern.
    const int h = height ? height : side;
    std::vector<std::uint8_t> rgb = FacePixels(side, face, noise);
    rgb.resize(static_cast<std::size_t>(side) * h * 3);
    // 16-bit faces are written with mask 0x3E0, which stores the 555 words unchanged.
    const int ok = bits == 16 ? TgaWrite16(To555(rgb).data(), side, h, 0, 0x3E0, path.c_str())
                              : TgaWrite24(rgb.data(), side, h, 0, path.c_str());
    ASSERT_EQ(ok, 1) << path;
  }

  std::string Ini(const std::string& section) {
    WriteFile(dir / "c.ini", "[Cube_1]\n" + section);
    return dir / "c.ini";
  }

  // Rewrites c.ini and reloads it so that each build sees only the given section; CubePtr holds
  // the returned cube.
  CubePtr Build(const std::string& section) {
    Ini(section);
    context.LoadIni();
    return CubePtr(CubeBuilder().Build(context, "Cube_1", *map));
  }

  CurrentDirectoryGuard cwd;
  TempDir dir;
  TempDir elsewhere;
  // One context for every build of a test, as one build has for all its cubes.
  BuildContext context{dir / "c.ini", nullptr};
  MessageBuffer& message = context.message;
  MapPtr map = GreyMap();
};

// Backslash and upper case, while the files are faces/f1.tga and so on in lower case; the builds
// that succeed show both forms still find them.
constexpr const char* kFaces = "BasenameTGA=faces\\F*.TGA\n";

// 512-pixel faces make 128-pixel tiles, and 565 takes 2 bytes per pixel: 32768 bytes per tile.
TEST_F(CubeBuilderTest, SectionWithOnlyFacesAndFormatTakesTheDefaults) {
  WriteFaces(512);
  CubePtr cube = Build(std::string(kFaces) + "Format=uncompressed565\n");
  ASSERT_NE(cube, nullptr) << message.c_str();
  EXPECT_EQ(cube->format, 3);
  EXPECT_EQ(cube->cameraPosition.x, 0.0f);
  EXPECT_EQ(cube->cameraOrientation.z, 1.0f);
  EXPECT_EQ(cube->cameraUp.y, 1.0f);
  EXPECT_EQ(cube->defaultTileAttribute, 0);
  for (const FaceTiles& face : cube->faces) {
    EXPECT_EQ(face.tileMask, 0xFFFF);
    // The expected values fit two bits per tile, with tile t in bits 2t and 2t+1 and code 2 for
    // full resolution. All sixteen tiles give 0xAAAAAAAA, and tile 15 alone gives 0x80000000.
    EXPECT_EQ(face.resolutionCodes, 0xAAAAAAAAu);
    for (int t = 0; t < kTilesPerFace; ++t)
      EXPECT_EQ(face.tileSize[t], 128 * 128 * 2);
  }
}

TEST_F(CubeBuilderTest, CameraNumbersAndMasks) {
  WriteFaces(512);
  // A CameraOrientation.z of 0 still yields 1, "none" for a camera number gives 0, and
  // Face6Resolution=none leaves every tile of face 6 on.
  CubePtr cube = Build(std::string(kFaces) +
                       "Format=UncompressedPal8\nCameraPosition.x=2.5\nCameraOrientation.z=0\n"
                       "CameraUpVector.y=-1\nCameraPosition.z=none\n"
                       "Face3Resolution=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,128\n"
                       "Face6Resolution=none\n");
  ASSERT_NE(cube, nullptr) << message.c_str();
  EXPECT_EQ(cube->cameraPosition.x, 2.5f);
  EXPECT_EQ(cube->cameraPosition.z, 0.0f);
  EXPECT_EQ(cube->cameraOrientation.z, 1.0f);
  EXPECT_EQ(cube->cameraUp.y, -1.0f);
  EXPECT_EQ(cube->faces[2].tileMask, 0x8000);
  EXPECT_EQ(cube->faces[2].resolutionCodes, 0x80000000u);
  // Resolution 0 drops the tile: its mask bit is clear and it has no data.
  EXPECT_EQ(cube->faces[2].tileData[0], nullptr);
  // Pal8 stores one byte per pixel, so 128 * 128.
  EXPECT_EQ(cube->faces[2].tileSize[15], 128 * 128);
  EXPECT_EQ(cube->faces[5].tileMask, 0xFFFF);
}

// 1024-pixel faces make 256-pixel tiles. 64, 128 and 256 are that side halved twice, once and not
// at all, each at 3 bytes per pixel in 888.
TEST_F(CubeBuilderTest, TileSizesByResolutionOnLargeFaces) {
  WriteFaces(1024);
  CubePtr cube = Build(std::string(kFaces) +
                       "Format=Uncompressed888\n"
                       "Face1Resolution=64,128,256,0,0,0,0,0,0,0,0,0,0,0,0,0\n");
  ASSERT_NE(cube, nullptr) << message.c_str();
  EXPECT_EQ(cube->faces[0].tileSize[0], 64 * 64 * 3);
  EXPECT_EQ(cube->faces[0].tileSize[1], 128 * 128 * 3);
  EXPECT_EQ(cube->faces[0].tileSize[2], 256 * 256 * 3);
  EXPECT_EQ(cube->faces[0].tileSize[3], 0);
}

TEST_F(CubeBuilderTest, LzwTilesAreKeptOnlyWhenShorter) {
  WriteFaces(512);
  WriteFace(2, 512, 24, /*noise=*/true);
  // Noise mapped to 256 scattered colours gives indices that do not compress.
  std::vector<std::uint8_t> table = FacePixels(16, 9, true);
  map.reset(new ColorMap(table.data(), 256));
  CubePtr cube = Build(std::string(kFaces) + "Format=CompressedLZWPal8\n");
  ASSERT_NE(cube, nullptr) << message.c_str();
  // Smooth faces compress; noise dithered to a palette does not.
  EXPECT_LT(cube->faces[0].tileSize[0], 128 * 128);
  EXPECT_EQ(cube->faces[1].tileSize[5], 128 * 128);
  for (const FaceTiles& face : cube->faces) {
    for (int t = 0; t < kTilesPerFace; ++t) {
      // A size of 128 * 128 marks a tile stored raw; every other tile must LZW-decode to exactly
      // 128 * 128 bytes.
      if (face.tileSize[t] == 128 * 128) continue;
      std::vector<std::uint8_t> out(128 * 128);
      ASSERT_TRUE(LzwDecode(out.data(), face.tileData[t], 128 * 128,
                            static_cast<std::size_t>(face.tileSize[t]))
                      .Ok());
    }
  }
}

TEST_F(CubeBuilderTest, FractalTilesHaveNoData) {
  WriteFaces(512);
  CubePtr cube = Build(std::string(kFaces) + "Format=CompressedFractalFIF\n");
  ASSERT_NE(cube, nullptr) << message.c_str();
  EXPECT_EQ(cube->faces[3].tileSize[7], 0);
  EXPECT_EQ(cube->faces[3].tileData[7], nullptr);
}

TEST_F(CubeBuilderTest, SixteenBitFacesKeepTheirWordsAtFullResolution) {
  WriteFaces(512, 16);
  CubePtr cube = Build(std::string(kFaces) + "Format=Uncompressed555\n");
  ASSERT_NE(cube, nullptr) << message.c_str();
  // Tile 5 of face 6 (no seams there) is its 128 x 128 pixels at (128, 128), unchanged.
  const std::vector<std::uint16_t> words = To555(FacePixels(512, 6, false));
  const auto* tile = reinterpret_cast<const std::uint16_t*>(cube->faces[5].tileData[5]);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      // Tile 5 lies in row 1, column 1 of the 4 x 4 grid, so its pixel (x, y) is face pixel (128 +
      // x, 128 + y).
      ASSERT_EQ(tile[y * 128 + x], words[(128 + y) * 512 + 128 + x]) << x << "," << y;
    }
  }
}

TEST_F(CubeBuilderTest, SeamsAndBordersReachTheStoredTiles) {
  WriteFaces(504, 16);  // enlarged to 512 by the build
  CubePtr cube = Build(std::string(kFaces) + "Format=Uncompressed555\n");
  ASSERT_NE(cube, nullptr) << message.c_str();
  const auto tile = [&](int face, int t) {
    return reinterpret_cast<const std::uint16_t*>(cube->faces[face - 1].tileData[t]);
  };
  // 504 / 4 = 126 inner pixels per tile, in columns 1 to 126, with a border column on each side:
  // 126 + 2 = 128.
  for (int y = 1; y < 127; ++y) {
    // Inside a face: the right border of tile 0 repeats the first inner column of tile 1.
    EXPECT_EQ(tile(6, 0)[y * 128 + 127], tile(6, 1)[y * 128 + 1]) << y;
    // Across the seam of faces 2 and 1: face 2's right border is face 1's column 1.
    EXPECT_EQ(tile(2, 3)[y * 128 + 127], tile(1, 0)[y * 128 + 1]) << y;
    // The reverse direction: face 1's left border is face 2's last inner column, 126.
    EXPECT_EQ(tile(1, 0)[y * 128 + 0], tile(2, 3)[y * 128 + 126]) << y;
  }
}

TEST_F(CubeBuilderTest, ScratchGrowsOnceForLargerFaces) {
  WriteFaces(512);
  ASSERT_NE(Build(std::string(kFaces) + "Format=CompressedLZW565\n"), nullptr) << message.c_str();
  // Tiling(0) is the context's scratch; 512-pixel faces need room for at least one 128-pixel tile
  // at 3 bytes per pixel.
  const std::size_t small = context.Tiling(0).capacity;
  EXPECT_GE(small, 128u * 128u * 3u);
  WriteFaces(1024);
  ASSERT_NE(Build(std::string(kFaces) + "Format=CompressedLZW565\n"), nullptr) << message.c_str();
  const std::uint8_t* grown = context.Tiling(0).data;
  EXPECT_GE(context.Tiling(0).capacity, 256u * 256u * 3u);
  ASSERT_NE(Build(std::string(kFaces) + "Format=CompressedLZW565\n"), nullptr) << message.c_str();
  // A third build at the same size reuses the buffer grown for 1024-pixel faces instead of
  // allocating a new one.
  EXPECT_EQ(context.Tiling(0).data, grown);
}

struct RefusalCase {
  const char* name;
  std::string section;
  std::string expected;  // "%s" stands for the INI path
};

TEST_F(CubeBuilderTest, RefusedSectionsSayWhy) {
  // In these cases "NoNe" counts as none, 256 exceeds the 128-pixel tile side, and a 4444 format
  // cannot be made from 24-bit faces.
  WriteFaces(512);
  const RefusalCase cases[] = {
      {"no_basename", "Format=Uncompressed565\n",
       "cannot find BasenameTGA in section Cube_1 in file %s"},
      {"basename_none", "BasenameTGA=NoNe\nFormat=Uncompressed565\n",
       "cannot find BasenameTGA in section Cube_1 in file %s"},
      {"no_format", kFaces, "cannot find Format in section Cube_1 in file %s"},
      {"unknown_format", std::string(kFaces) + "Format=RGB565\n",
       "Format (RGB565) in section Cube_1 in file %s is not a storage format"},
      {"no_wildcard", "BasenameTGA=faces\\f1.tga\nFormat=Uncompressed565\n",
       "no wildcard character in BasenameTGA (faces\\f1.tga) in section Cube_1 in file %s"},
      {"missing_face", "BasenameTGA=faces\\g*.tga\nFormat=Uncompressed565\n",
       "cannot load face 1 from faces\\g1.tga: cannot open the file"},
      {"resolution_above_tile",
       std::string(kFaces) + "Format=Uncompressed565\nFace2Resolution=256\n",
       "Face2Resolution of section Cube_1 stores tile 0 at 256 pixels, but the tiles of 512-pixel "
       "faces are 128 pixels: a tile's resolution must be its side divided by a power of two"},
      {"no_converter_for_alpha", std::string(kFaces) + "Format=Uncompressed4444\n",
       "format Uncompressed4444 of section Cube_1 cannot be made from 24-bit faces"},
  };
  for (const RefusalCase& c : cases) {
    EXPECT_EQ(Build(c.section), nullptr) << c.name;
    std::string expected = c.expected;
    // Only the first "%s" is replaced, with the INI path.
    const std::size_t at = expected.find("%s");
    if (at != std::string::npos) expected.replace(at, 2, dir / "c.ini");
    EXPECT_EQ(message.View(), expected) << c.name;
  }
}

TEST_F(CubeBuilderTest, FacesThatCannotBeTiledAreRefused) {
  struct FaceCase {
    const char* name;
    int face, side, bits, height;
    const char* format;
    std::string expected;
  };
  const FaceCase cases[] = {
      {"not_square", 3, 512, 24, 256, "Uncompressed565",
       "face 3 of section Cube_1 is 512x256 pixels: faces must be square"},
      {"other_width", 4, 256, 24, 0, "Uncompressed565",
       "face 4 of section Cube_1 is 256 pixels wide and face 1 512: the six faces must have one "
       "size"},
      {"other_depth", 5, 512, 16, 0, "Uncompressed565",
       "face 5 of section Cube_1 has 16 bits per pixel and face 1 24: the six faces must have "
       "one pixel size"},
  };
  for (const FaceCase& c : cases) {
    // All six faces are rewritten before each case, so only the one bad face differs.
    WriteFaces(512);
    WriteFace(c.face, c.side, c.bits, false, c.height);
    EXPECT_EQ(Build(std::string(kFaces) + "Format=" + c.format + "\n"), nullptr) << c.name;
    EXPECT_EQ(message.View(), c.expected) << c.name;
  }

  // 510 is not a multiple of 4, so the faces cannot be cut into four tiles across.
  WriteFaces(510);
  EXPECT_EQ(Build(std::string(kFaces) + "Format=Uncompressed565\n"), nullptr);
  EXPECT_EQ(message.View(),
            "the faces of section Cube_1 are 510 pixels wide: a width that is not a multiple of "
            "4 cannot be cut into tiles");

  WriteFaces(512, 16);
  EXPECT_EQ(Build(std::string(kFaces) + "Format=CompressedLZW888\n"), nullptr);
  EXPECT_EQ(message.View(),
            "format CompressedLZW888 of section Cube_1 cannot be made from 16-bit faces");

  // A resolution that is not the tile side halved: 64 on faces of 96 (tiles of 24).
  WriteFaces(96);
  // 96-pixel faces give 24-pixel tiles, whose allowed resolutions are 24, 12, 6 and 3; only the
  // refusal is checked, not its text.
  EXPECT_EQ(Build(std::string(kFaces) + "Format=Uncompressed565\nFace1Resolution=64\n"), nullptr);
}

// A run-length true-colour TGA of one colour: 128-pixel runs, a few bytes per 128 pixels
// however large the face. `keep` cuts the file after that many bytes (0: whole).
std::vector<std::uint8_t> RunLengthFace(int side, int bits, std::size_t keep = 0) {
  // 3 or 2 bytes per pixel here. The header below begins with image type 10 at index 2 and, after
  // the size, ends with the depth and descriptor 0x20, 18 bytes in all.
  const int bytes = bits / 8;
  // The header is written byte by byte: g++ 12 at -O3 takes inserting an initializer list
  // at the end of a 12-byte vector for a copy out of its bounds (-Warray-bounds).
  std::vector<std::uint8_t> out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Width and then height, each low byte first.
  for (int v : {side, side}) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  out.push_back(static_cast<std::uint8_t>(bits));
  out.push_back(0x20);
  const std::uint64_t packets = std::uint64_t(side) * side / 128;
  out.reserve(out.size() + packets * (1 + bytes));
  for (std::uint64_t p = 0; p < packets; ++p) {
    // In TGA run-length data, 0xFF opens a run of 128 copies of the one pixel that follows. A
    // 512-pixel face is therefore 2048 packets of 4 bytes (8192 bytes), and a 16384-pixel face is
    // 2,097,152 packets (8 MiB).
    out.push_back(0xFF);
    for (int b = 0; b < bytes; ++b)
      out.push_back(0x40);
  }
  // A keep of 4000 leaves a whole header and part of the pixels; a keep of 10 cuts into the
  // 18-byte header itself.
  if (keep != 0) out.resize(keep);
  return out;
}

// Records the largest block the TGA records ask for on this thread.
class LargestAllocation {
 public:
  LargestAllocation() { previous_ = SetTgaAllocateFunction(&Allocate); }
  ~LargestAllocation() { SetTgaAllocateFunction(previous_); }
  static inline std::size_t largest = 0;

 private:
  static void* Allocate(std::size_t size) {
    largest = std::max(largest, size);
    return std::malloc(size);
  }
  TgaAllocateFunction previous_;
};

// Faces that cannot make a cube are refused from their headers, before any is decoded:
// five 16384-pixel faces (8 MB of files each, 768 MiB each once decoded) cost no memory.
TEST_F(CubeBuilderTest, FaceHeadersAreCheckedBeforeAnyFaceIsDecoded) {
  struct FaceFile {
    int side, bits;
    std::size_t keep;
  };
  struct Case {
    const char* name;
    FaceFile faces[6];
    std::string expected;
  };
  constexpr FaceFile kHuge{16384, 24, 0};
  // The cap case works out as 4800 * 4800 * 3 bytes * 6 faces = 414,720,000. In the fourth case
  // face 2's pixels are cut short, yet face 4's width is what is reported. The fifth case cuts
  // face 4 inside its 18-byte header.
  const Case cases[] = {
      {"huge faces, one of another size",
       {kHuge, kHuge, {512, 24, 0}, kHuge, kHuge, kHuge},
       "face 3 of section Cube_1 is 512 pixels wide and face 1 16384: the six faces must have "
       "one size"},
      {"huge faces, one of another depth",
       {kHuge, kHuge, kHuge, kHuge, {16384, 16, 0}, kHuge},
       "face 5 of section Cube_1 has 16 bits per pixel and face 1 24: the six faces must have "
       "one pixel size"},
      {"six faces beyond the cap",
       {{4800, 24, 0}, {4800, 24, 0}, {4800, 24, 0}, {4800, 24, 0}, {4800, 24, 0}, {4800, 24, 0}},
       "the faces of section Cube_1 would take 414720000 bytes once loaded, more than the "
       "402653184 that six faces of 4096 x 4096 pixels take: make the faces smaller"},
      {"a face cut short and a later one of another size",
       {{512, 24, 0}, {512, 24, 4000}, {512, 24, 0}, {256, 24, 0}, {512, 24, 0}, {512, 24, 0}},
       "face 4 of section Cube_1 is 256 pixels wide and face 1 512: the six faces must have one "
       "size"},
      {"a face whose header is cut short",
       {{512, 24, 0}, {512, 24, 0}, {512, 24, 0}, {512, 24, 10}, {512, 24, 0}, {512, 24, 0}},
       "cannot load face 4 from faces\\F4.TGA: the header is cut short"},
  };
  ::mkdir((dir / "faces").c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int f = 0; f < 6; ++f) {
      const FaceFile& face = c.faces[f];
      WriteFile(dir / ("faces/f" + std::to_string(f + 1) + ".tga"),
                RunLengthFace(face.side, face.bits, face.keep));
    }
    // Installed for each case and reset after installing, so each case's largest request is
    // measured on its own.
    LargestAllocation watch;
    LargestAllocation::largest = 0;
    EXPECT_EQ(Build(std::string(kFaces) + "Format=Uncompressed565\n"), nullptr);
    EXPECT_EQ(message.View(), c.expected);
    // 1 MiB is far below one decoded huge face: 16384 * 16384 * 3 = 805,306,368 bytes.
    EXPECT_LT(LargestAllocation::largest, std::size_t{1} << 20);
  }
}

TEST_F(CubeBuilderTest, TwoWildcardsReplaceOnlyTheLast) {
  WriteFaces(512);
  ::mkdir((dir / "x*").c_str(), 0755);
  for (int f = 1; f <= 6; ++f) {
    const std::string from = dir / ("faces/f" + std::to_string(f) + ".tga");
    const std::string to = dir / ("x*/f" + std::to_string(f) + ".tga");
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0);
  }
  EXPECT_NE(Build("BasenameTGA=x*/f*.tga\nFormat=Uncompressed565\n"), nullptr) << message.c_str();
}

}  // namespace
}  // namespace panomix
