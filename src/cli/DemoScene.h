#pragma once

#include <cstdint>
#include <vector>

namespace panomix::cli {

// A small procedural world for the demo: sky with a sun, a gridded ground, a few
// coloured pillars and one pillar in pure magenta (the colour key). Rendering the six
// faces of a cube from one eye point gives a panorama that is continuous across the
// cube's seams.
struct DemoEye {
  double x = 0.0;
  double y = 1.6;  // height above the ground
  double z = 0.0;
};

// The direction through face `face` (1 to 6) at horizontal position u and vertical
// position v, both in [-1, 1] (u left to right, v top to bottom). Faces 2, 1, 4, 3 look
// left, front, right and back, face 5 up and face 6 down, oriented so that the shared
// edges meet as the cube's seams expect.
void FaceDirection(int face, double u, double v, double direction[3]);

// Red, green, blue of what the eye sees along `direction`.
void SceneColor(const DemoEye& eye, const double direction[3], std::uint8_t rgb[3]);

// One face of `side` x `side` pixels, red-green-blue bytes, top row first.
std::vector<std::uint8_t> RenderFace(const DemoEye& eye, int face, int side);

// A 2:1 all-round view (longitude across, latitude down), for palette samples.
std::vector<std::uint8_t> RenderAllRound(const DemoEye& eye, int width, int height);

}  // namespace panomix::cli
