#pragma once

#include <cmath>

// Where each face of a cube looks, in one place: the panorama projection, the renderer and
// the equirectangular export all go through these functions, so that no two of them can
// disagree about a face's orientation.
//
// Directions are in a right-handed frame seen from the cube's centre: x to the right, y up,
// z ahead. Face coordinates u (to the right) and v (downwards) run from -1 to 1 across the
// face's image as a person sees it: pixel column c of n maps to u = (c + 0.5) / n * 2 - 1.
//
// The faces follow the seams that the build stitches: 2, 1, 4, 3 form a ring from left to
// right, 1 looks ahead, 5 looks up with its bottom edge on face 1's top edge, and 6 looks
// down with its top edge on face 1's bottom edge.
namespace panomix {

struct Direction {
  double x = 0;
  double y = 0;
  double z = 1;
};

struct FacePoint {
  int face = 1;  // 1 to 6
  double u = 0;  // -1 (left edge) to 1 (right edge)
  double v = 0;  // -1 (top edge) to 1 (bottom edge)
};

// The direction through (u, v) of a face; not normalised (one coordinate is always ±1).
inline Direction FaceToDirection(int face, double u, double v) {
  switch (face) {
    case 1:
      return {u, -v, 1};
    case 2:
      return {-1, -v, u};
    case 3:
      return {-u, -v, -1};
    case 4:
      return {1, -v, -u};
    case 5:
      return {u, 1, v};
    default:
      return {u, -1, -v};
  }
}

// The face a direction passes through, and where, in the precision of T (the renderer
// works in float). A direction on an edge or corner goes to one of the faces that share
// it; the zero direction gives face 1's centre.
template <typename T>
struct FacePointOf {
  int face = 1;
  T u = 0;
  T v = 0;
};

template <typename T>
inline FacePointOf<T> DirectionToFaceOf(T x, T y, T z) {
  const T ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  if (az >= ax && az >= ay) {
    if (az == 0) return {1, 0, 0};
    return z > 0 ? FacePointOf<T>{1, x / az, -y / az} : FacePointOf<T>{3, -x / az, -y / az};
  }
  if (ax >= ay) {
    return x > 0 ? FacePointOf<T>{4, -z / ax, -y / ax} : FacePointOf<T>{2, z / ax, -y / ax};
  }
  return y > 0 ? FacePointOf<T>{5, x / ay, z / ay} : FacePointOf<T>{6, x / ay, -z / ay};
}

inline FacePoint DirectionToFace(Direction d) {
  const FacePointOf<double> p = DirectionToFaceOf(d.x, d.y, d.z);
  return {p.face, p.u, p.v};
}

inline constexpr double kPi = 3.14159265358979323846;

// Yaw turns to the right (90 degrees looks at face 4), pitch up (90 degrees looks at face
// 5). Both in radians.
inline Direction DirectionFromYawPitch(double yaw, double pitch) {
  return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

// An equirectangular image holds longitude across (-pi at its left edge, 0 at its centre,
// which looks ahead) and latitude down (pi/2 at its top edge). Its pixel centres sit at
// half-pixel positions.
inline double EquirectLongitude(double x, int width) {
  return (x + 0.5) / width * 2 * kPi - kPi;
}
inline double EquirectLatitude(double y, int height) {
  return kPi / 2 - (y + 0.5) / height * kPi;
}
inline Direction EquirectToDirection(double x, double y, int width, int height) {
  return DirectionFromYawPitch(EquirectLongitude(x, width), EquirectLatitude(y, height));
}

// The inverse: the continuous position of a direction in an equirectangular image, in the
// units of EquirectToDirection (pixel centres at whole numbers): x and y run from -0.5 to
// width - 0.5 and height - 0.5.
inline void DirectionToEquirect(Direction d, int width, int height, double& x, double& y) {
  const double longitude = std::atan2(d.x, d.z);
  const double latitude = std::atan2(d.y, std::hypot(d.x, d.z));
  x = (longitude + kPi) / (2 * kPi) * width - 0.5;
  y = (kPi / 2 - latitude) / kPi * height - 0.5;
}

// A face of n pixels (n divisible by 4) is cut into 4 x 4 tiles of t = n / 4 pixels whose
// outermost ring repeats the neighbouring tile or face. The picture itself is the tiles'
// interiors side by side: n - 8 pixels across. This maps pixel index i of the stored face
// to its position in that picture, in the same half-pixel convention: border pixels land
// just outside their tile's interior, on the neighbour's first pixel (or beyond the face's
// edge, on the next face).
inline double StoredToPictureIndex(int i, int n) {
  const int t = n / 4;
  const int tile = i / t;  // whole tiles before i
  return tile * (t - 2) + (i % t) - 1;
}

}  // namespace panomix
