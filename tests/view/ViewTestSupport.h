#pragma once

// Synthetic cubes for the renderer's tests, described by what each direction shows.
// The faces' orientation is written out here from the seams the build stitches, apart
// from the renderer's own geometry, so that both have to agree.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "view/ViewCube.h"

namespace panomix::test {

struct Vec {
  double x, y, z;
};

inline double Dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec Cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec Normalised(Vec a) {
  const double n = std::sqrt(Dot(a, a));
  return {a.x / n, a.y / n, a.z / n};
}

inline constexpr double kDegree = 3.14159265358979323846 / 180;

// x right, y up, z ahead; yaw turns right, pitch up.
inline Vec Looking(double yawDegrees, double pitchDegrees) {
  const double yaw = yawDegrees * kDegree, pitch = pitchDegrees * kDegree;
  return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

// Each face's centre, and the directions of its picture's right and down.
struct FaceFrame {
  Vec centre, right, down;
};
inline constexpr std::array<FaceFrame, 6> kFaceFrames = {{
    {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},    // 1 ahead
    {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   // 2 left: its right edge meets face 1
    {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},  // 3 behind
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},   // 4 right
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},     // 5 up: its bottom edge meets face 1's top
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},   // 6 down: its top edge meets face 1's bottom
}};

using Rgb = std::array<std::uint8_t, 3>;
using Scene = std::function<Rgb(Vec direction)>;

// A cube of tiles at `side` stored pixels, reduced from source tiles of `sourceSide`:
// every stored pixel shows the scene in the direction of its centre, the border ring
// included (it lies beyond the tile's interior, where the stitching puts the neighbour).
inline ViewCube SceneCube(int side, int sourceSide, const Scene& scene) {
  ViewCube cube;
  cube.number = 1;
  cube.format = kFormatUncompressed888;
  cube.sourceTileSide = sourceSide;
  const double border = static_cast<double>(side) / sourceSide;
  for (int face = 0; face < 6; ++face) {
    const FaceFrame& f = kFaceFrames[face];
    for (int t = 0; t < 16; ++t) {
      std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          const double u = ((t % 4) + (x + 0.5 - border) / (side - 2 * border)) / 2 - 1;
          const double v = ((t / 4) + (y + 0.5 - border) / (side - 2 * border)) / 2 - 1;
          const Vec d{f.centre.x + u * f.right.x + v * f.down.x,
                      f.centre.y + u * f.right.y + v * f.down.y,
                      f.centre.z + u * f.right.z + v * f.down.z};
          const Rgb c = scene(d);
          std::copy(c.begin(), c.end(), &rgb[(static_cast<std::size_t>(y) * side + x) * 3]);
        }
      }
      MakePictureTile(cube.tiles[face][t], side, static_cast<float>(border), rgb, {});
    }
  }
  return cube;
}

// The face a direction shows: the one whose centre it is closest to.
inline int FaceOf(Vec d) {
  int best = 0;
  for (int face = 1; face < 6; ++face) {
    if (Dot(d, kFaceFrames[face].centre) > Dot(d, kFaceFrames[best].centre)) best = face;
  }
  return best + 1;
}

}  // namespace panomix::test
