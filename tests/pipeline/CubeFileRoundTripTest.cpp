// Round trips through the whole build: rendered faces become a cube file in every format
// the build can make, and the reader must give back exactly the converted tiles, worked
// out here again from the same faces, and faces close to their sources.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cli/DemoScene.h"
#include "colormap/ColorMap.h"
#include "cubefile/CubeFileReader.h"
#include "cubefile/TileDecoder.h"
#include "foundation/MessageBuffer.h"
#include "foundation/ProgressReporter.h"
#include "image/Tga.h"
#include "pipeline/BuildContext.h"
#include "pipeline/BuildDriver.h"
#include "pipeline/FaceAssembly.h"
#include "pixel/ColorKey.h"
#include "pixel/Convert.h"
#include "pixel/Reduce.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "platform/StatusSink.h"
#include "support/TestSupport.h"

namespace panomix {
namespace {

// 24-bit faces of 504 pixels are enlarged by the build to 512; 16-bit faces are 512.
constexpr int k24BitSide = 504;
constexpr int k16BitSide = 512;
constexpr int kFaceSide = 512;

// Tile resolutions of face 1 (tile 12 is not stored) and of face 6; the other faces keep
// the default of 128 for every tile.
constexpr int kFace1Resolutions[16] = {128, 64,  128, 64,  64, 128, 64,  128,
                                       128, 128, 128, 128, 0,  128, 128, 128};
constexpr int kFace6Resolution = 64;

int TileResolutionOf(int face, int tile) {
  if (face == 1) return kFace1Resolutions[tile];
  return face == 6 ? kFace6Resolution : 128;
}

struct RoundTrip {
  CubeFormat format;
  bool sixteenBit;
  // Lowest PSNR (dB) allowed for faces 2 to 5, whose tiles keep the tile side, and for
  // faces 1 and 6, whose tiles (some or all) are reduced to 64.
  double fullPsnr;
  double reducedPsnr;
};

// Measured on the rendered scene, the lowest face of each kind (full / reduced, dB):
//   from 24 bits: 888 37.89 / 27.02 (the build dithers to 5-bit levels, so 1 and 9 lose
//   as much as 555), 555 and 565 37.56 / 27.02, Pal8 38.13 / 26.97 (face 6 shows a grid
//   of one-pixel lines that a reduction to 64 blurs);
//   from 16 bits: 555 and 565 lossless / 46.50, Pal8 40.55 / 40.17.
// Each bound lies about 1.5 dB below its measurement (a lossless pair must stay
// lossless): a channel read from the wrong bits, a swapped channel or a tile drawn one
// pixel off costs far more.
constexpr double kLossless = 90.0;
const RoundTrip kRoundTrips[] = {
    {kFormatUncompressed888, false, 36.0, 25.5},
    {kFormatUncompressed555, false, 36.0, 25.5},
    {kFormatUncompressed565, false, 36.0, 25.5},
    {kFormatUncompressedPal8, false, 36.5, 25.5},
    {kFormatCompressedFractalFIF, false, 0, 0},
    {kFormatCompressedLZWPal8, false, 36.5, 25.5},
    {kFormatCompressedLZW555, false, 36.0, 25.5},
    {kFormatCompressedLZW565, false, 36.0, 25.5},
    {kFormatCompressedLZW888, false, 36.0, 25.5},
    {kFormatUncompressed555, true, kLossless, 45.0},
    {kFormatUncompressed565, true, kLossless, 45.0},
    {kFormatUncompressedPal8, true, 39.0, 38.5},
    {kFormatCompressedLZWPal8, true, 39.0, 38.5},
    {kFormatCompressedLZW555, true, kLossless, 45.0},
    {kFormatCompressedLZW565, true, kLossless, 45.0},
};
constexpr int kRoundTripCount = sizeof kRoundTrips / sizeof kRoundTrips[0];

std::string FacesOf(bool sixteenBit) {
  return sixteenBit ? "faces16" : "faces24";
}

std::string ResolutionKey(const int numbers[16]) {
  std::string text;
  for (int t = 0; t < 16; ++t)
    text += (t ? "," : "") + std::to_string(numbers[t]);
  return text;
}

std::string CubeFileIni() {
  int face6[16];
  for (int& n : face6)
    n = kFace6Resolution;
  std::string ini = "[General]\nTotalCubes=" + std::to_string(kRoundTripCount) +
                    "\n[Palette_1]\nNumberOfColors=256\nTotalFileSets=1\n"
                    "FileSet_1=faces24\\*.tga\n";
  for (int i = 0; i < kRoundTripCount; ++i) {
    ini += "[Cube_" + std::to_string(i + 1) +
           "]\nBasenameTGA=" + FacesOf(kRoundTrips[i].sixteenBit) +
           "\\face*.tga\nFormat=" + CubeFormatName(kRoundTrips[i].format) +
           "\nFace1Resolution=" + ResolutionKey(kFace1Resolutions) +
           "\nFace6Resolution=" + ResolutionKey(face6) + "\n";
  }
  return ini;
}

class Silent final : public StatusSink {
 public:
  void SetStatusText(const std::string&) override {}
  void ShowErrorAndWait(const std::string& text) override { errors += text + "\n"; }
  std::string errors;
};

struct TgaDeleter {
  void operator()(TgaImage* image) const { TgaFree(image); }
};
using TgaHolder = std::unique_ptr<TgaImage, TgaDeleter>;
struct MapReleaser {
  void operator()(ColorMap* map) const { map->Release(); }
};

// One build of every case, shared by all of them.
class RoundTripTest : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    test::TempDir& dir = *dir_;
    ::mkdir((dir / "faces24").c_str(), 0755);
    ::mkdir((dir / "faces16").c_str(), 0755);
    const cli::DemoEye eye{0.5, 1.6, -0.5};
    for (int face = 1; face <= 6; ++face) {
      const std::string name = "/face" + std::to_string(face) + ".tga";
      const std::vector<std::uint8_t> rgb24 = cli::RenderFace(eye, face, k24BitSide);
      ASSERT_EQ(
          TgaWrite24(rgb24.data(), k24BitSide, k24BitSide, 0, (dir / "faces24" + name).c_str()), 1);
      const std::vector<std::uint8_t> rgb16 = cli::RenderFace(eye, face, k16BitSide);
      std::vector<std::uint16_t> words(rgb16.size() / 3);
      for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = Rgb555Of(rgb16[3 * i], rgb16[3 * i + 1], rgb16[3 * i + 2]);
      }
      ASSERT_EQ(TgaWrite16(words.data(), k16BitSide, k16BitSide, 0, 0x3E0,
                           (dir / "faces16" + name).c_str()),
                1);
    }
    test::WriteFile(dir / "round.ini", CubeFileIni());
    test::CurrentDirectoryGuard cwd;
    Silent sink;
    const bool built = BuildDriver(dir / "round.ini", &sink);
    ASSERT_TRUE(built) << sink.errors;

    // The colour map again, made the same way from the same samples.
    BuildContext context(dir / "round.ini", nullptr);
    ASSERT_TRUE(context.LoadIni());
    map_ = DefaultBuildSteps().BuildColorMap(context, "Palette_1");
    ASSERT_NE(map_, nullptr) << context.message.c_str();
    reader_ = new CubeFileReader;
    reader_->ReadFile(dir / "round.cub");
  }

  static void TearDownTestSuite() {
    delete reader_;
    if (map_ != nullptr) map_->Release();
    delete dir_;
    reader_ = nullptr;
    map_ = nullptr;
    dir_ = nullptr;
  }

  // Face `face` as the build tiles it: loaded, enlarged when borderless, stitched.
  static std::vector<TgaHolder> SourceFaces(bool sixteenBit) {
    std::vector<TgaHolder> faces;
    TgaImage* raw[6];
    for (int face = 1; face <= 6; ++face) {
      const std::string path =
          *dir_ / (FacesOf(sixteenBit) + "/face" + std::to_string(face) + ".tga");
      TgaImage* image = TgaLoadFile(path.c_str(), nullptr);
      EXPECT_NE(image, nullptr) << path;
      if (image == nullptr) return {};
      if (image->width == k24BitSide) {
        EXPECT_EQ(EnlargeFace(image, 4), 1);
      }
      raw[face - 1] = image;
      faces.emplace_back(image);
    }
    StitchSeams(raw);
    return faces;
  }

  static test::TempDir* dir_;
  static ColorMap* map_;
  static CubeFileReader* reader_;
};

test::TempDir* RoundTripTest::dir_ = nullptr;
ColorMap* RoundTripTest::map_ = nullptr;
CubeFileReader* RoundTripTest::reader_ = nullptr;

// The tile as converted before compression: reduced by the smallest power of two that
// brings it to its resolution, then converted with dither and colour key.
std::vector<std::uint8_t> ExpectedTile(const TgaImage& face, int tile, int r, CubeFormat format,
                                       const ColorMap& map) {
  const PixelLayout layout = face.bitsPerPixel == 16 ? kLayout555 : kLayout888;
  const std::size_t g = static_cast<std::size_t>(LayoutBytesPerPixel(layout));
  const int tileSide = face.width / 4;
  int level = 0;
  while ((tileSide >> level) > r)
    ++level;
  const std::uint8_t* source =
      face.pixels + g * (static_cast<std::size_t>(tile / 4) * tileSide * face.width +
                         static_cast<std::size_t>(tile % 4) * tileSide);
  std::vector<std::uint8_t> reduced(g * r * r);
  EXPECT_EQ(ReduceTile(reduced.data(), source, r, r, r, face.width, level, layout, &map), 1);
  std::vector<std::uint8_t> converted(static_cast<std::size_t>(CubeFormatBytesPerPixel(format)) *
                                      r * r);
  EXPECT_TRUE(ConvertPixels(PixelView{converted.data(), r, r, r, CubeFormatLayout(format)},
                            ConstPixelView{reduced.data(), r, r, r, layout},
                            ConvertOptions{true, &map, nullptr, 128, kColorKey888}));
  return converted;
}

// Peak signal to noise ratio over the drawn tiles of a face against its source pixels;
// infinite when they are equal.
double FacePsnr(const FaceImage& decoded, const TgaImage& source) {
  const bool sixteenBit = source.bitsPerPixel == 16;
  const int tileSide = decoded.side / 4;
  double squares = 0;
  std::size_t samples = 0;
  for (int y = 0; y < decoded.side; ++y) {
    for (int x = 0; x < decoded.side; ++x) {
      const int tile = (y / tileSide) * 4 + x / tileSide;
      if (!((decoded.drawnTiles >> tile) & 1u)) continue;
      const std::size_t i = static_cast<std::size_t>(y) * decoded.side + x;
      std::uint8_t expected[3];
      if (sixteenBit) {
        const unsigned w = source.pixels[2 * i] | (source.pixels[2 * i + 1] << 8);
        expected[0] = static_cast<std::uint8_t>((w >> 10 & 31) * 8);
        expected[1] = static_cast<std::uint8_t>((w >> 5 & 31) * 8);
        expected[2] = static_cast<std::uint8_t>((w & 31) * 8);
      } else {
        std::memcpy(expected, &source.pixels[3 * i], 3);
      }
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>(decoded.rgb[3 * i + c]) - expected[c];
        squares += d * d;
      }
      samples += 3;
    }
  }
  if (samples == 0) return 0;
  const double mse = squares / static_cast<double>(samples);
  return mse == 0 ? std::numeric_limits<double>::infinity()
                  : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST_P(RoundTripTest, TilesEqualTheConvertedTilesAndFacesStayCloseToTheirSources) {
  ASSERT_NE(reader_, nullptr);
  ASSERT_TRUE(reader_->Valid()) << reader_->Problems()[0].text;
  const int index = GetParam();
  const RoundTrip& c = kRoundTrips[index];
  const CubeFileCube* cube = reader_->FindCube(index + 1);
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(cube->format, c.format);
  ASSERT_TRUE(reader_->Palette().colorsUsable);
  ASSERT_EQ(std::memcmp(reader_->Palette().colors, map_->colors, sizeof map_->colors), 0);

  const std::vector<TgaHolder> sources = SourceFaces(c.sixteenBit);
  ASSERT_EQ(sources.size(), 6u);
  TileDecoder decoder(*reader_);
  std::vector<std::uint8_t> decoded;
  int lzwTiles = 0;
  for (int face = 1; face <= 6; ++face) {
    SCOPED_TRACE("face " + std::to_string(face));
    const CubeFileFace& tiles = cube->faces[face - 1];
    for (int t = 0; t < 16; ++t) {
      const int r = TileResolutionOf(face, t);
      ASSERT_EQ(tiles.Stored(t), r != 0) << t;
      if (r == 0) continue;
      ASSERT_EQ(tiles.Resolution(t), r) << t;
      if (c.format == kFormatCompressedFractalFIF) {
        EXPECT_EQ(tiles.tiles[t].encoding, TileEncoding::kNoPixels);
        EXPECT_EQ(tiles.tiles[t].storedSize, 0u);
        continue;
      }
      lzwTiles += tiles.tiles[t].encoding == TileEncoding::kLzw;
      ASSERT_TRUE(decoder.DecodeConverted(*cube, face, t, decoded)) << t;
      EXPECT_TRUE(decoded == ExpectedTile(*sources[face - 1], t, r, c.format, *map_))
          << "tile " << t << " differs from its converted form";
    }
    if (c.format == kFormatCompressedFractalFIF) continue;

    FaceImage image;
    ASSERT_TRUE(AssembleFace(decoder, *cube, face, kFaceSide, image));
    EXPECT_EQ(image.drawnTiles, face == 1 ? 0xEFFF : 0xFFFF);
    const bool reduced = face == 1 || face == 6;
    EXPECT_GE(FacePsnr(image, *sources[face - 1]), reduced ? c.reducedPsnr : c.fullPsnr);
  }
  // The LZW formats keep the shorter stream of every tile of the rendered scene.
  if (c.format >= kFormatCompressedLZWPal8 && c.format <= kFormatCompressedLZW888) {
    EXPECT_GT(lzwTiles, 0);
  }
}

std::string CaseName(const ::testing::TestParamInfo<int>& info) {
  const RoundTrip& c = kRoundTrips[info.param];
  return std::string(CubeFormatName(c.format)) + (c.sixteenBit ? "From16Bit" : "From24Bit");
}

INSTANTIATE_TEST_SUITE_P(EveryBuildableFormat, RoundTripTest, ::testing::Range(0, kRoundTripCount),
                         CaseName);

}  // namespace
}  // namespace panomix
