// The renderer against pictures worked out independently: markers land where pinhole and
// equirectangular projections put them, the view ahead is face 1's picture, and the bytes
// do not depend on the number of threads.
#include "view/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "support/Sha256.h"
#include "view/ViewTestSupport.h"

namespace panomix {
namespace {

using test::Rgb;
using test::Vec;

struct Marker {
  double yaw, pitch;
  Rgb colour;
};
// Bright colours that no face colour comes near; none sits at yaw 180, where the
// equirectangular picture wraps.
const Marker kMarkers[] = {
    {0, 0, {255, 255, 255}},   {30, 10, {255, 255, 0}},   {90, 0, {0, 255, 255}},
    {-60, -25, {255, 128, 0}}, {0, 60, {255, 0, 128}},    {150, 30, {128, 255, 0}},
    {-120, 50, {0, 128, 255}}, {170, -40, {255, 0, 255}}, {45, -80, {128, 128, 255}},
};
constexpr double kMarkerRadius = 2.5;  // degrees

// One dark colour per face, and the markers on top.
Rgb MarkedScene(Vec d) {
  const Vec n = test::Normalised(d);
  for (const Marker& m : kMarkers) {
    if (test::Dot(n, test::Looking(m.yaw, m.pitch)) > std::cos(kMarkerRadius * test::kDegree)) {
      return m.colour;
    }
  }
  const int face = test::FaceOf(d);
  return {static_cast<std::uint8_t>(20 * face), 40, static_cast<std::uint8_t>(100 - 10 * face)};
}

const ViewCube& MarkedCube() {
  static const ViewCube cube = test::SceneCube(64, 64, MarkedScene);
  return cube;
}

struct Found {
  int count = 0;
  double column = 0;
  double row = 0;
};

// The centroid of the pixels nearer `colour` than any face colour could be.
Found FindColour(const RgbImage& image, const Rgb& colour) {
  Found found;
  for (int r = 0; r < image.height; ++r) {
    for (int c = 0; c < image.width; ++c) {
      const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(r) * image.width + c) * 3];
      const int distance =
          std::abs(p[0] - colour[0]) + std::abs(p[1] - colour[1]) + std::abs(p[2] - colour[2]);
      if (distance > 90) continue;
      ++found.count;
      found.column += c;
      found.row += r;
    }
  }
  if (found.count > 0) {
    found.column /= found.count;
    found.row /= found.count;
  }
  return found;
}

struct ViewCase {
  double yaw, pitch, fov;
  int width, height;
};

TEST(RenderViewTest, MarkersLandWhereAPinholeCameraSeesThem) {
  const ViewCase cases[] = {
      {0, 0, 90, 320, 240},      {30, 10, 60, 320, 240},    {90, 0, 90, 400, 300},
      {-60, -25, 100, 320, 200}, {0, 60, 90, 300, 300},     {150, 30, 45, 320, 240},
      {0, 90, 120, 320, 240},    {-100, 40, 110, 360, 240}, {170, -40, 30, 240, 240},
      {45, -90, 120, 300, 200},  {-30, 0, 120, 400, 200},   {60, -20, 75, 200, 320},
  };
  for (const ViewCase& v : cases) {
    RgbImage image;
    ASSERT_EQ(RenderView(MarkedCube(), {v.yaw, v.pitch, v.fov}, v.width, v.height, 1, image),
              RenderRefusal::kNone);
    // The camera: ahead, right stays level, up completes a right-handed frame.
    const Vec ahead = test::Looking(v.yaw, v.pitch);
    const Vec right{std::cos(v.yaw * test::kDegree), 0, -std::sin(v.yaw * test::kDegree)};
    const Vec up = test::Cross(ahead, right);
    const double halfWidth = std::tan(v.fov / 2 * test::kDegree);
    const double halfHeight = halfWidth * v.height / v.width;
    int seen = 0;
    for (const Marker& m : kMarkers) {
      SCOPED_TRACE(testing::Message()
                   << "view yaw " << v.yaw << " pitch " << v.pitch << " fov " << v.fov
                   << ", marker at yaw " << m.yaw << " pitch " << m.pitch);
      const Vec d = test::Looking(m.yaw, m.pitch);
      const double depth = test::Dot(d, ahead);
      const Found found = FindColour(image, m.colour);
      const double column = (test::Dot(d, right) / depth / halfWidth + 1) * v.width / 2 - 0.5;
      const double row = (1 - test::Dot(d, up) / depth / halfHeight) * v.height / 2 - 0.5;
      // Room for the marker's disc inside the picture: twice its radius in pixels at the
      // centre, times the most a pinhole view stretches it towards the edges.
      const double radius = kMarkerRadius * test::kDegree / (2 * halfWidth) * v.width;
      const double margin = 2 * radius * (1 + halfWidth * halfWidth);
      const bool inside = depth > 0.2 && column > margin && column < v.width - margin &&
                          row > margin && row < v.height - margin;
      const bool outside = depth < 0 || column < -margin || column > v.width + margin ||
                           row < -margin || row > v.height + margin;
      if (inside) {
        ++seen;
        ASSERT_GT(found.count, 3);
        EXPECT_NEAR(found.column, column, 1.0);
        EXPECT_NEAR(found.row, row, 1.0);
      } else if (outside) {
        EXPECT_EQ(found.count, 0);
      }
    }
    EXPECT_GT(seen, 0) << "no marker in view yaw " << v.yaw << " pitch " << v.pitch;
  }
}

// A smooth picture on every face, so that face 1's pixels can be told apart.
Rgb Ripples(Vec d) {
  const Vec n = test::Normalised(d);
  return {static_cast<std::uint8_t>(128 + 120 * std::sin(9 * n.x + 2 * n.y)),
          static_cast<std::uint8_t>(128 + 120 * std::sin(7 * n.y - 3 * n.z)),
          static_cast<std::uint8_t>(128 + 120 * std::cos(5 * n.z + 4 * n.x))};
}

TEST(RenderViewTest, StraightAheadAtNinetyDegreesIsFaceOnesPicture) {
  for (const int sourceSide : {64, 128}) {
    SCOPED_TRACE(testing::Message() << "tiles of 64 reduced from " << sourceSide);
    const ViewCube cube = test::SceneCube(64, sourceSide, Ripples);
    // The tiles' interiors side by side: 62 or 63 stored pixels each.
    const int interior = sourceSide == 64 ? 62 : 63;
    const int side = 4 * interior;
    RgbImage image;
    ASSERT_EQ(RenderView(cube, {0, 0, 90}, side, side, 1, image), RenderRefusal::kNone);
    int worst = 0;
    double error = 0;
    for (int r = 0; r < side; ++r) {
      for (int c = 0; c < side; ++c) {
        const ViewTile& tile = cube.tiles[0][(r / interior) * 4 + c / interior];
        // With a whole-pixel border the picture's pixels are the stored interior pixels;
        // with a half-pixel border they fall between two stored pixels, a 64th apart.
        const double x =
            (c % interior + 0.5) * (64 - 2 * tile.border) / interior + tile.border - 0.5;
        const double y =
            (r % interior + 0.5) * (64 - 2 * tile.border) / interior + tile.border - 0.5;
        const int ix = std::min(static_cast<int>(x), 62), iy = std::min(static_cast<int>(y), 62);
        const double fx = x - ix, fy = y - iy;
        for (int k = 0; k < 3; ++k) {
          auto at = [&](int xx, int yy) {
            return static_cast<double>((tile.texels[yy * 64 + xx] >> (8 * k)) & 0xFF);
          };
          const double expected = (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
                                  (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
          const int got = image.rgb[(static_cast<std::size_t>(r) * side + c) * 3 + k];
          worst = std::max(worst, static_cast<int>(std::lround(std::fabs(got - expected))));
          error += (got - expected) * (got - expected);
        }
      }
    }
    EXPECT_LE(worst, 2);
    EXPECT_LT(error / (3.0 * side * side), 0.5);
  }
}

TEST(RenderViewTest, SameBytesWhateverTheThreads) {
  const ViewCube cube = test::SceneCube(64, 128, Ripples);
  const ViewAngles angles{37.5, -12.25, 83};
  RgbImage one;
  ASSERT_EQ(RenderView(cube, angles, 331, 217, 1, one), RenderRefusal::kNone);
  for (const int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    RgbImage many;
    ASSERT_EQ(RenderView(cube, angles, 331, 217, threads, many), RenderRefusal::kNone);
    EXPECT_TRUE(many.rgb == one.rgb);
  }
  RgbImage sphere1, sphere3;
  ASSERT_EQ(RenderEquirect(cube, 200, 1, sphere1), RenderRefusal::kNone);
  ASSERT_EQ(RenderEquirect(cube, 200, 3, sphere3), RenderRefusal::kNone);
  EXPECT_TRUE(sphere1.rgb == sphere3.rgb);
}

// Noise in every tile, at stored sides that differ from face to face, and one tile never
// filled: any change in where a pixel samples, or in how it weighs what it reads, shows.
ViewCube NoiseCube() {
  ViewCube cube;
  cube.number = 1;
  cube.format = kFormatUncompressed888;
  cube.sourceTileSide = 64;
  std::mt19937 random(2026);
  const int sides[6] = {64, 32, 48, 16, 64, 40};
  for (int face = 0; face < 6; ++face) {
    for (int t = 0; t < 16; ++t) {
      if (face == 2 && t == 5) {
        MakeCheckerTile(cube.tiles[face][t]);
        continue;
      }
      const int side = sides[face];
      std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
      for (std::uint8_t& byte : rgb)
        byte = static_cast<std::uint8_t>(random());
      MakePictureTile(cube.tiles[face][t], side, side / 64.0f, rgb, {});
    }
  }
  return cube;
}

// The bytes of views drawn before the renderer last changed how it walks the image: level,
// steep, across a pole, wide and narrow, at widths that are no multiple of any run.
TEST(RenderViewTest, ViewsKeepTheirBytes) {
  const ViewCube cube = NoiseCube();
  struct Case {
    ViewAngles angles;
    int width, height;
    const char* sha256;
  };
  const Case cases[] = {
      {{0, 0, 90}, 320, 180, "849da20556de74fa917a192e140dd54b0c55889c634dac3d4a26dfadfaac8bc6"},
      {{37.5, -12.25, 83},
       331,
       217,
       "15dbd561cad32ba549bac4a76d4646adbdff5c7a463bc47d80fec0db3cd41d6f"},
      {{45, 60, 90}, 400, 250, "8faa69a387781f8a6561368c5ace78062f51918d5bfe6e1ed14272c2982303ed"},
      {{135, -45, 120},
       257,
       129,
       "0f011c0ea48de8f093be04201d84edf5dd472d284a29865f1a35be92d097d708"},
      {{-170, 89.5, 30},
       203,
       203,
       "c9d3b0ad4520cea85d9878a383e9a2ea01455baf983b28d1ac5e9eb38d750aa0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "yaw " << c.angles.yaw << ", pitch " << c.angles.pitch
                                    << ", fov " << c.angles.fov);
    for (const int threads : {1, 3}) {
      RgbImage image;
      ASSERT_EQ(RenderView(cube, c.angles, c.width, c.height, threads, image),
                RenderRefusal::kNone);
      EXPECT_EQ(test::Sha256Hex(image.rgb), c.sha256);
    }
  }
}

// The bytes of equirectangular pictures drawn before the renderer kept the sines and
// cosines of its sample positions in tables: small widths, where pixels near the poles
// average up to 16 x 16 samples, and one where they take a single sample near the equator.
TEST(RenderEquirectTest, PicturesKeepTheirBytes) {
  const ViewCube cube = NoiseCube();
  struct Case {
    int width;
    const char* sha256;
  };
  const Case cases[] = {
      {2, "65ec9b82dab08deda8831185af58b30b57f6246798075cf82260a66d81d66f24"},
      {36, "6c7b47598e6e14cb4448ee902ad51ce11b1a74c005df8837213ab77ba118d9a3"},
      {130, "9b0505e1d0b36eac91566905925b54847c7971c893f9d6c74c8efa0d8d452928"},
      {512, "0724b577192aac3eefeec653cf58018935447d43208ca87a1396f6ebc90b29c2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width);
    for (const int threads : {1, 3}) {
      RgbImage image;
      ASSERT_EQ(RenderEquirect(cube, c.width, threads, image), RenderRefusal::kNone);
      EXPECT_EQ(test::Sha256Hex(image.rgb), c.sha256);
    }
  }
}

TEST(RenderViewTest, RefusesSizesAndAnglesItCannotDraw) {
  const ViewCube& cube = MarkedCube();
  RgbImage image;
  EXPECT_EQ(RenderView(cube, {0, 0, 90}, 0, 10, 1, image), RenderRefusal::kBadSize);
  EXPECT_EQ(RenderView(cube, {0, 0, 90}, 10, kMaxRenderSide + 1, 1, image),
            RenderRefusal::kBadSize);
  EXPECT_EQ(RenderView(cube, {0, 0, 0.5}, 10, 10, 1, image), RenderRefusal::kBadFieldOfView);
  EXPECT_EQ(RenderView(cube, {0, 0, 180}, 10, 10, 1, image), RenderRefusal::kBadFieldOfView);
  EXPECT_EQ(RenderView(cube, {0, 0, NAN}, 10, 10, 1, image), RenderRefusal::kBadFieldOfView);
  EXPECT_EQ(RenderView(cube, {INFINITY, 0, 90}, 10, 10, 1, image), RenderRefusal::kBadAngle);
  EXPECT_EQ(RenderEquirect(cube, 101, 1, image), RenderRefusal::kBadSize);
  EXPECT_EQ(RenderEquirect(cube, 0, 1, image), RenderRefusal::kBadSize);
  EXPECT_STRNE(RenderRefusalText(RenderRefusal::kBadSize),
               RenderRefusalText(RenderRefusal::kBadAngle));
}

TEST(RenderViewTest, TilesNeverFilledShowAsCheckerboards) {
  ViewCube empty;
  RgbImage image;
  ASSERT_EQ(RenderView(empty, {0, 0, 90}, 64, 64, 1, image), RenderRefusal::kNone);
  int light = 0, dark = 0;
  for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
    light += image.rgb[i] > 128;
    dark += image.rgb[i] < 128;
  }
  EXPECT_GT(light, 64 * 64 / 4);
  EXPECT_GT(dark, 64 * 64 / 4);
  ASSERT_EQ(RenderEquirect(empty, 64, 1, image), RenderRefusal::kNone);
}

TEST(RenderEquirectTest, MarkersLandAtTheirLongitudeAndLatitude) {
  for (const int width : {360, 512}) {
    RgbImage image;
    ASSERT_EQ(RenderEquirect(MarkedCube(), width, 1, image), RenderRefusal::kNone);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, width / 2);
    for (const Marker& m : kMarkers) {
      if (std::fabs(m.pitch) > 60) continue;  // stretched too far across to have a centre
      SCOPED_TRACE(testing::Message()
                   << "width " << width << ", marker at yaw " << m.yaw << " pitch " << m.pitch);
      const Found found = FindColour(image, m.colour);
      ASSERT_GT(found.count, 3);
      EXPECT_NEAR(found.column, (m.yaw + 180) / 360 * width - 0.5, 1.0);
      EXPECT_NEAR(found.row, (90 - m.pitch) / 180 * (width / 2) - 0.5, 1.0);
    }
  }
}

// Stripes under two stored pixels wide on every face: an output pixel that covers many of them
// must show their mean, not whichever stripe its centre hits.
Rgb Stripes(Vec d) {
  const Vec n = test::Normalised(d);
  const double phase = (3 * n.x + 5 * n.y + 7 * n.z) / 0.05;
  const bool light = static_cast<long>(std::floor(phase)) % 2 != 0;
  const std::uint8_t level = light ? 255 : 0;
  return {level, level, level};
}

TEST(RenderEquirectTest, SmallPicturesAverageWhatEachPixelCovers) {
  const ViewCube cube = test::SceneCube(128, 128, Stripes);
  RgbImage image;
  ASSERT_EQ(RenderEquirect(cube, 64, 1, image), RenderRefusal::kNone);
  double sum = 0, spread = 0;
  for (const std::uint8_t level : image.rgb) {
    sum += level;
    spread += (level - 127.5) * (level - 127.5);
  }
  const double count = static_cast<double>(image.rgb.size());
  EXPECT_NEAR(sum / count, 127.5, 12);
  // Point samples would be 0 or 255: a spread near 127.
  EXPECT_LT(std::sqrt(spread / count), 40);
}

}  // namespace
}  // namespace panomix
