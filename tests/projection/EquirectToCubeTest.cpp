#include "projection/EquirectToCube.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "image/Tga.h"
#include "pipeline/FaceAssembly.h"
#include "support/AnalyticScene.h"
#include "support/Sha256.h"

namespace panomix {
namespace {

using test::PsnrMeter;

constexpr double kDegree = 3.14159265358979323846 / 180;

PanoramaView ViewOf(const std::vector<std::uint8_t>& rgb, int width, int height) {
  return {rgb.data(), width, height, static_cast<std::size_t>(width) * 3, 3};
}

CubeFaces Project(const std::vector<std::uint8_t>& pano, int width,
                  const ProjectionOptions& options) {
  CubeFaces faces;
  std::string why;
  EXPECT_TRUE(ProjectToFaces(ViewOf(pano, width, width / 2), options, faces, why)) << why;
  return faces;
}

// The analytic scene, projected, against the same scene rendered straight into the faces
// with 4 x 4 samples per pixel; picture pixels only (tile borders repeat picture pixels).
TEST(EquirectToCubeTest, FacesMatchTheSceneRenderedDirectly) {
  struct Case {
    int panoramaWidth;
    int side;
    double minimumPsnr;  // measured value in the comment
  };
  const Case cases[] = {
      // The stripes are finer than a pixel at these sizes, in the panorama and in the
      // faces alike; they cost most of the error.
      {512, 128, 27.2},  // about as detailed as the panorama: measured 28.26 dB
      {512, 64, 26.8},   // the face smaller, averaging many pixels: measured 27.86 dB
      {256, 128, 23.6},  // the face larger, interpolating: measured 24.61 dB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.panoramaWidth << " to " << c.side);
    const std::vector<std::uint8_t> pano =
        test::RenderSceneEquirect(c.panoramaWidth, c.panoramaWidth / 2, 4);
    ProjectionOptions options;
    options.side = c.side;
    const CubeFaces faces = Project(pano, c.panoramaWidth, options);
    ASSERT_EQ(faces.side, c.side);
    PsnrMeter meter;
    for (int face = 1; face <= 6; ++face) {
      const std::vector<std::uint8_t> direct = test::RenderSceneFace(face, c.side - 8, 4);
      const std::vector<std::uint8_t> picture =
          test::PictureOfTiledFace(faces.rgb[face - 1].data(), c.side);
      meter.Add(picture.data(), direct.data(), direct.size());
    }
    EXPECT_GE(meter.Psnr(), c.minimumPsnr);
  }
}

// A panorama of mid grey with bright round spots, each a Gaussian of angular distance
// from its centre. Pixel directions are worked out here from the panorama's definition
// (longitude -180 to 180 degrees across, latitude 90 to -90 down, pixel centres at
// half steps), not taken from the code under test.
struct Spot {
  double longitude;  // degrees
  double latitude;
};

std::vector<std::uint8_t> SpotPanorama(int width, const std::vector<Spot>& spots) {
  const int height = width / 2;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  const double sigma = 1.5 * kDegree;
  for (int y = 0; y < height; ++y) {
    const double latitude = (0.5 - (y + 0.5) / height) * 180 * kDegree;
    for (int x = 0; x < width; ++x) {
      const double longitude = ((x + 0.5) / width - 0.5) * 360 * kDegree;
      double level = 0;
      for (const Spot& spot : spots) {
        const double a = spot.longitude * kDegree, b = spot.latitude * kDegree;
        const double cosine = std::sin(latitude) * std::sin(b) +
                              std::cos(latitude) * std::cos(b) * std::cos(longitude - a);
        const double angle = std::acos(std::clamp(cosine, -1.0, 1.0));
        level = std::max(level, std::exp(-angle * angle / (2 * sigma * sigma)));
      }
      for (int i = 0; i < 3; ++i) {
        rgb[(static_cast<std::size_t>(y) * width + x) * 3 + i] =
            static_cast<std::uint8_t>(std::lround(60 + 190 * level));
      }
    }
  }
  return rgb;
}

// The picture position of stored pixel i of a face of `side` pixels, or -1 for a tile
// border: tiles of side / 4 pixels, of which the first and last repeat the neighbours.
double PicturePosition(int i, int side, FaceGrid grid) {
  if (grid == FaceGrid::kPicture) return i;
  const int tile = side / 4;
  const int inTile = i % tile;
  if (inTile == 0 || inTile == tile - 1) return -1;
  return (i / tile) * (tile - 2) + inTile - 1;
}

// The brightness-weighted centre of a face's spot, in picture pixels.
void SpotCentre(const std::vector<std::uint8_t>& rgb, int side, FaceGrid grid, double& x, double& y,
                double& mass) {
  double sx = 0, sy = 0;
  mass = 0;
  for (int row = 0; row < side; ++row) {
    const double py = PicturePosition(row, side, grid);
    for (int column = 0; column < side; ++column) {
      const double px = PicturePosition(column, side, grid);
      const double level = rgb[(static_cast<std::size_t>(row) * side + column) * 3] - 70.0;
      if (py < 0 || px < 0 || level <= 0) continue;
      sx += level * px;
      sy += level * py;
      mass += level;
    }
  }
  x = mass > 0 ? sx / mass : -1;
  y = mass > 0 ? sy / mass : -1;
}

// Each spot must appear on one face only, at the place the seams give it: faces 2, 1, 4
// and 3 form a ring from left to right, 5 looks up with its bottom edge on face 1's top,
// 6 down with its top edge on face 1's bottom. u runs right and v down from -1 to 1.
TEST(EquirectToCubeTest, SpotsLandWhereTheFaceOrientationPutsThem) {
  const double t20 = std::tan(20 * kDegree), t25 = std::tan(25 * kDegree),
               t30 = std::tan(30 * kDegree);
  struct Case {
    double yaw;  // degrees
    Spot spot;
    int face;
    double u, v;
  };
  const Case cases[] = {
      {0, {0, 0}, 1, 0, 0},          {0, {20, 0}, 1, t20, 0},    {0, {0, 30}, 1, 0, -t30},
      {0, {-90, 0}, 2, 0, 0},        {0, {-70, 0}, 2, t20, 0},   {0, {-90, -25}, 2, 0, t25},
      {0, {180, 0}, 3, 0, 0},        {0, {160, 0}, 3, -t20, 0},  {0, {90, 0}, 4, 0, 0},
      {0, {110, 0}, 4, t20, 0},      {0, {0, 90}, 5, 0, 0},      {0, {0, 60}, 5, 0, t30},
      {0, {90, 60}, 5, t30, 0},      {0, {180, 60}, 5, 0, -t30}, {0, {0, -90}, 6, 0, 0},
      {0, {0, -60}, 6, 0, -t30},     {0, {90, -60}, 6, t30, 0},  {90, {90, 0}, 1, 0, 0},
      {90, {0, 0}, 2, 0, 0},         {90, {90, 60}, 5, 0, t30},  {-45, {-25, 0}, 1, t20, 0},
      {-45, {-45, -60}, 6, 0, -t30},
  };
  for (FaceGrid grid : {FaceGrid::kTiled, FaceGrid::kPicture}) {
    const int side = 128;
    const int picture = grid == FaceGrid::kTiled ? side - 8 : side;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (grid == FaceGrid::kTiled ? "tiled" : "picture") << " yaw "
                                      << c.yaw << " spot " << c.spot.longitude << ", "
                                      << c.spot.latitude << " on face " << c.face);
      const int width = 512;
      ProjectionOptions options;
      options.side = side;
      options.grid = grid;
      options.yawRadians = c.yaw * kDegree;
      const CubeFaces faces = Project(SpotPanorama(width, {c.spot}), width, options);
      for (int face = 1; face <= 6; ++face) {
        double x = 0, y = 0, mass = 0;
        SpotCentre(faces.rgb[face - 1], side, grid, x, y, mass);
        if (face != c.face) {
          EXPECT_EQ(mass, 0) << "face " << face;
          continue;
        }
        EXPECT_NEAR(x, (c.u + 1) / 2 * picture - 0.5, 0.3);
        EXPECT_NEAR(y, (c.v + 1) / 2 * picture - 0.5, 0.3);
      }
    }
  }
}

// Stored faces repeat their neighbours' first picture line in their border lines. The
// build stitches the seams of faces 1 to 5 by copying those lines; after projection the
// copies must already be there, so stitching changes (almost) nothing.
TEST(EquirectToCubeTest, FacesAreContinuousAcrossTheStitchedSeams) {
  const int width = 512, side = 128;
  ProjectionOptions options;
  options.side = side;
  const CubeFaces faces = Project(test::RenderSceneEquirect(width, width / 2, 2), width, options);
  std::vector<std::uint8_t> copies[6];
  TgaImage records[6];
  TgaImage* pointers[6];
  for (int i = 0; i < 6; ++i) {
    copies[i] = faces.rgb[i];
    records[i].width = records[i].height = side;
    records[i].bitsPerPixel = 24;
    records[i].pixels = copies[i].data();
    pointers[i] = &records[i];
  }
  StitchSeams(pointers);
  // Where three faces meet, the corner pixel can repeat only one of them, and the order of
  // the stitching decides which; corners are left out.
  const auto corner = [&](std::size_t pixel) {
    const std::size_t row = pixel / side, column = pixel % side;
    return (row == 0 || row == side - 1u) && (column == 0 || column == side - 1u);
  };
  int largest = 0;
  for (int i = 0; i < 6; ++i) {
    for (std::size_t k = 0; k < copies[i].size(); ++k) {
      if (corner(k / 3)) continue;
      largest = std::max(largest, std::abs(copies[i][k] - faces.rgb[i][k]));
    }
  }
  // Both copies of a line are filtered at the same place with the same footprint; only
  // rounding differs.
  EXPECT_LE(largest, 1);
}

// Face 6 takes part in no stitching; its four edges must meet faces 1 to 4 all the same.
TEST(EquirectToCubeTest, TheDownFaceMeetsTheRingAtItsBorders) {
  const int width = 512, side = 128;
  ProjectionOptions options;
  options.side = side;
  const CubeFaces faces = Project(test::RenderSceneEquirect(width, width / 2, 2), width, options);
  // Pixel k along an edge, `depth` lines in from it.
  const auto at = [&](int face, char edge, int depth, int k) {
    int row = k, column = k;
    if (edge == 't') row = depth;
    if (edge == 'b') row = side - 1 - depth;
    if (edge == 'l') column = depth;
    if (edge == 'r') column = side - 1 - depth;
    return faces.rgb[face - 1].data() + (static_cast<std::size_t>(row) * side + column) * 3;
  };
  struct Seam {
    char edge6;
    int face;
    char edge;
    bool reversed;
  };
  const Seam seams[] = {
      {'t', 1, 'b', false}, {'l', 2, 'b', true}, {'r', 4, 'b', false}, {'b', 3, 'b', true}};
  for (const Seam& seam : seams) {
    SCOPED_TRACE(testing::Message()
                 << "face 6 " << seam.edge6 << " ~ face " << seam.face << " " << seam.edge);
    int largest = 0;
    for (int k = 0; k < side; ++k) {
      const int j = seam.reversed ? side - 1 - k : k;
      for (int depth : {0, 1}) {
        const std::uint8_t* a = at(6, seam.edge6, depth, k);
        const std::uint8_t* b = at(seam.face, seam.edge, 1 - depth, j);
        for (int c = 0; c < 3; ++c)
          largest = std::max(largest, std::abs(a[c] - b[c]));
      }
    }
    EXPECT_LE(largest, 1);
  }
}

TEST(EquirectToCubeTest, EveryWorkerCountGivesTheSameFaces) {
  const int width = 256;
  const std::vector<std::uint8_t> pano = test::RenderSceneEquirect(width, width / 2, 1);
  ProjectionOptions options;
  options.side = 64;
  options.workers = 1;
  const CubeFaces one = Project(pano, width, options);
  options.workers = 3;
  const CubeFaces three = Project(pano, width, options);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(one.rgb[i], three.rgb[i]) << "face " << i + 1;
}

// Cubes built from panoramas keep their bytes from release to release, so the faces of
// noise panoramas are frozen here by their SHA-256: noise is where a change in the order
// or the precision of the filter's sums shows first. The cases cover wide footprints
// (faces much smaller than the panorama), narrow ones, rows beyond the poles, alpha,
// padded rows and a turned yaw.
TEST(EquirectToCubeTest, FacesKeepTheirBytes) {
  struct Case {
    int width;
    int channels;
    int padding;  // bytes after each row
    int side;
    FaceGrid grid;
    double yawDegrees;
    const char* sha256;
  };
  const Case cases[] = {
      {256, 3, 0, 64, FaceGrid::kTiled, 0,
       "5d977687a9292490b067a024bd334369cb5fa64ee79093d37aa8b31d991696f6"},
      {1024, 3, 0, 48, FaceGrid::kPicture, 30,
       "d34c73c09580e711a74b0205b42e2cbbe824d8cc9bcf57755bc22b6a2b63faae"},
      {128, 4, 12, 96, FaceGrid::kTiled, -100,
       "30c5cfa1b24cd9244e577a2243546c4e93aaa69239b4d8076e07d5e31b83ebe4"},
      {64, 3, 5, 16, FaceGrid::kTiled, 0,
       "5b5047a0aa5d7317489da0dc107637e5d825aa45da8f06010a793a9fce0e559b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << " wide, " << c.channels << " channels, faces of " << c.side);
    const int height = c.width / 2;
    const std::size_t stride = static_cast<std::size_t>(c.width) * c.channels + c.padding;
    std::mt19937 random(static_cast<unsigned>(c.width + c.side));
    std::vector<std::uint8_t> pano(stride * height);
    for (std::uint8_t& byte : pano)
      byte = static_cast<std::uint8_t>(random());
    ProjectionOptions options;
    options.side = c.side;
    options.grid = c.grid;
    options.yawRadians = c.yawDegrees * kDegree;
    options.workers = 2;
    CubeFaces faces;
    std::string why;
    ASSERT_TRUE(
        ProjectToFaces({pano.data(), c.width, height, stride, c.channels}, options, faces, why))
        << why;
    std::vector<std::uint8_t> all;
    for (const auto& face : faces.rgb)
      all.insert(all.end(), face.begin(), face.end());
    EXPECT_EQ(test::Sha256Hex(all), c.sha256);
  }
}

TEST(EquirectToCubeTest, RefusesWhatItCannotProject) {
  struct Case {
    int width, height;
    FaceGrid grid;
    int side;
    const char* reason;
  };
  const Case cases[] = {
      {300, 200, FaceGrid::kTiled, 64,
       "the panorama is 300x200 pixels: an equirectangular panorama is exactly twice as wide "
       "as it is high (2:1)"},
      {200, 200, FaceGrid::kTiled, 64, "the panorama is 200x200 pixels: an equirectangular"},
      {64, 32, FaceGrid::kTiled, 30,
       "faces of 30 pixels cannot be cut into 4 x 4 tiles: choose a multiple of 4 from 16 to "
       "4096"},
      {64, 32, FaceGrid::kTiled, 8192, "faces of 8192 pixels cannot be cut"},
      {64, 32, FaceGrid::kPicture, 0, "faces of 0 pixels: choose a size from 1 to 4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.width) * c.height * 3, 128);
    ProjectionOptions options;
    options.side = c.side;
    options.grid = c.grid;
    CubeFaces faces;
    std::string why;
    EXPECT_FALSE(ProjectToFaces(ViewOf(rgb, c.width, c.height), options, faces, why));
    EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
  }
  // Too large to allocate in a test: the size check alone.
  std::string why;
  EXPECT_FALSE(CheckPanoramaSize(70000, 35000, why));
  EXPECT_EQ(
      why,
      "the panorama is 70000x35000 pixels: at most 65535 pixels on each side can be projected");
  EXPECT_TRUE(CheckPanoramaSize(65534, 32767, why));
}

// A yaw of whole turns more is the same yaw; one too large for a column shift to hold is
// reduced before use rather than read out of bounds, and one that is not a number is refused.
TEST(EquirectToCubeTest, YawIsTakenModuloWholeTurns) {
  const int width = 128;
  const std::vector<std::uint8_t> pano = test::RenderSceneEquirect(width, width / 2, 1);
  ProjectionOptions options;
  options.side = 32;
  options.yawRadians = 90 * kDegree;
  const CubeFaces quarter = Project(pano, width, options);
  for (const double degrees : {90.0 + 3 * 360, 90.0 - 360, 5e307, -1e308}) {
    SCOPED_TRACE(degrees);
    options.yawRadians = degrees * kDegree;
    CubeFaces faces;
    std::string why;
    ASSERT_TRUE(ProjectToFaces(ViewOf(pano, width, width / 2), options, faces, why)) << why;
    if (std::fabs(degrees) > 1e6) continue;  // only that it projects at all
    for (int i = 0; i < 6; ++i) {
      int largest = 0;
      for (std::size_t b = 0; b < faces.rgb[i].size(); ++b)
        largest = std::max(largest, std::abs(faces.rgb[i][b] - quarter.rgb[i][b]));
      EXPECT_LE(largest, 1) << "face " << i + 1;
    }
  }
  for (const double yaw : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    options.yawRadians = yaw;
    CubeFaces faces;
    std::string why;
    EXPECT_FALSE(ProjectToFaces(ViewOf(pano, width, width / 2), options, faces, why));
    EXPECT_EQ(why, "the yaw is not a finite number of degrees");
  }
}

}  // namespace
}  // namespace panomix
