#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "projection/EquirectToCube.h"
#include "support/AnalyticScene.h"
#include "view/Render.h"
#include "view/ViewTestSupport.h"

namespace panomix {
namespace {

// The export and the panorama projection are each other's inverse up to two resamplings:
// a cube exported as a panorama and projected back must show the faces it started from.
// A mistake in either one's orientation, seam handling or pixel centres costs far more
// than the bound below.
TEST(EquirectRoundTripTest, ProjectingTheExportGivesBackTheFaces) {
  constexpr int kTileSide = 64;
  constexpr int kPictureSide = 4 * (kTileSide - 2);
  const ViewCube cube = test::SceneCube(kTileSide, kTileSide, [](test::Vec d) {
    float rgb[3];
    test::SceneColour({d.x, d.y, d.z}, rgb);
    return test::Rgb{static_cast<std::uint8_t>(rgb[0] + 0.5f),
                     static_cast<std::uint8_t>(rgb[1] + 0.5f),
                     static_cast<std::uint8_t>(rgb[2] + 0.5f)};
  });

  RgbImage panorama;
  ASSERT_EQ(RenderEquirect(cube, 4 * kPictureSide, 2, panorama), RenderRefusal::kNone);

  PanoramaView view;
  view.data = panorama.rgb.data();
  view.width = panorama.width;
  view.height = panorama.height;
  view.stride = static_cast<std::size_t>(panorama.width) * 3;
  ProjectionOptions options;
  options.side = kPictureSide;
  options.grid = FaceGrid::kPicture;
  options.workers = 2;
  CubeFaces faces;
  std::string why;
  ASSERT_TRUE(ProjectToFaces(view, options, faces, why)) << why;

  // The side faces hold the scene's finest stripes, which two resamplings soften: measured
  // 24.9 dB for faces 1 to 4, 33.3 dB for face 6 and 47.8 dB for face 5. Mirrored left to
  // right, the same faces measure 9.7, 6.4 and 35.2 dB: the bounds tell a right face from
  // a wrong one.
  constexpr double kBound[6] = {23.5, 23.5, 23.5, 23.5, 46.0, 32.0};
  for (int face = 1; face <= 6; ++face) {
    SCOPED_TRACE(face);
    const std::vector<std::uint8_t> expected = test::RenderSceneFace(face, kPictureSide, 1);
    const std::vector<std::uint8_t>& got = faces.rgb[face - 1];
    ASSERT_EQ(got.size(), expected.size());
    test::PsnrMeter meter;
    meter.Add(got.data(), expected.data(), expected.size());
    EXPECT_GT(meter.Psnr(), kBound[face - 1]);

    std::vector<std::uint8_t> mirrored(got.size());
    for (int y = 0; y < kPictureSide; ++y) {
      for (int x = 0; x < kPictureSide; ++x) {
        for (int c = 0; c < 3; ++c) {
          mirrored[(static_cast<std::size_t>(y) * kPictureSide + x) * 3 + c] =
              got[(static_cast<std::size_t>(y) * kPictureSide + (kPictureSide - 1 - x)) * 3 + c];
        }
      }
    }
    test::PsnrMeter wrong;
    wrong.Add(mirrored.data(), expected.data(), expected.size());
    EXPECT_LT(wrong.Psnr(), kBound[face - 1]);
  }
}

}  // namespace
}  // namespace panomix
