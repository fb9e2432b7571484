/*
 * Ray-casts a fixed toy scene for the demo. For each pixel a direction is built, by FaceDirection
 * for cube faces or from latitude and longitude for the all-round view. SceneColor then finds the
 * nearest pillar side along it, tests the ground plane against that distance, and falls back to
 * the sky when neither is hit. Pillars are vertical cylinders standing on y = 0 and lit from a
 * horizontal sun direction; the ground is a checker with grid lines that fades into haze; the sky
 * blends by height and brightens toward the sun. No state is shared between pixels, and colours
 * are clamped and rounded to bytes at the end.
 */
#include "cli/DemoScene.h"

#include <algorithm>
#include <cmath>

namespace panomix::cli {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Pillar {
  double x, z, radius, height;
  std::uint8_t red, green, blue;
  bool flat;  // drawn in its colour exactly, without shading
};

constexpr Pillar kPillars[] = {
    {4.0, 9.0, 0.8, 5.0, 200, 60, 40, false},    {-7.0, 5.0, 1.0, 7.0, 40, 90, 200, false},
    {9.0, -6.0, 1.2, 4.0, 230, 200, 50, false},  {-5.0, -8.0, 0.7, 6.0, 60, 170, 80, false},
    {0.5, -12.0, 1.5, 9.0, 160, 80, 190, false}, {-10.0, -1.0, 1.4, 5.0, 255, 0, 255, true},
};

constexpr double kSun[3] = {0.48, 0.42, 0.77};  // not normalised; see SunDirection

void Normalize(double v[3]) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i)
    v[i] /= length;
}

double Dot(const double a[3], const double b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::uint8_t ToByte(double value) {
  // Clamps, then rounds to the nearest byte: 255.4 gives 255, and negatives give 0.
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

void Sky(const double d[3], double out[3]) {
  double sun[3] = {kSun[0], kSun[1], kSun[2]};
  Normalize(sun);
  // Below the horizon the height is held at 0, so the sky keeps its horizon colour there. The
  // power 0.6 makes the colour leave the horizon quickly: at height 0.1, t is about 0.25.
  const double height = std::max(d[1], 0.0);
  const double t = std::pow(height, 0.6);
  out[0] = 190.0 * (1.0 - t) + 40.0 * t;
  out[1] = 215.0 * (1.0 - t) + 90.0 * t;
  out[2] = 240.0 * (1.0 - t) + 190.0 * t;
  const double facing = Dot(d, sun);
  // Directions within about 2.6 degrees of the sun (a cosine above 0.999) are painted as the flat
  // sun disc.
  if (facing > 0.9990) {
    out[0] = 255.0, out[1] = 250.0, out[2] = 215.0;
    return;
  }
  // The 64th power keeps the glow tight: at a cosine of 0.99 it is about 0.53, at 0.95 about 0.04;
  // blue moves by only half of it.
  const double glow = std::pow(std::max(facing, 0.0), 64.0);
  out[0] += (255.0 - out[0]) * glow;
  out[1] += (240.0 - out[1]) * glow;
  out[2] += (200.0 - out[2]) * glow * 0.5;
}

// Distance along `d` to the pillar's side, or a negative value for a miss.
double HitPillar(const DemoEye& eye, const double d[3], const Pillar& p, double normal[3]) {
  const double ox = eye.x - p.x, oz = eye.z - p.z;
  // The cylinder is vertical, so only the horizontal part of d matters; a ray pointing straight up
  // or down (a near 0) can never meet a side.
  const double a = d[0] * d[0] + d[2] * d[2];
  if (a < 1e-12) return -1.0;
  const double b = 2.0 * (ox * d[0] + oz * d[2]);
  const double c = ox * ox + oz * oz - p.radius * p.radius;
  const double disc = b * b - 4.0 * a * c;
  if (disc < 0.0) return -1.0;
  // The smaller root is the near side. When it lies at or behind the eye, the ray counts as a miss
  // and the far root is never tried.
  const double t = (-b - std::sqrt(disc)) / (2.0 * a);
  if (t <= 0.0) return -1.0;
  const double y = eye.y + t * d[1];
  // The hit must lie between the ground and the pillar's top; there is no cap, so a ray passing
  // above the side sees past the pillar.
  if (y < 0.0 || y > p.height) return -1.0;
  // The hit point lies on the circle, so dividing its offset by the radius gives a unit normal.
  normal[0] = (ox + t * d[0]) / p.radius;
  normal[1] = 0.0;
  normal[2] = (oz + t * d[2]) / p.radius;
  return t;
}

void Ground(const DemoEye& eye, const double d[3], double t, double out[3]) {
  const double x = eye.x + t * d[0], z = eye.z + t * d[2];
  // Grid lines are the first 0.04 of each unit cell in x or z; the checker squares are 4 units
  // wide.
  const double fx = x - std::floor(x), fz = z - std::floor(z);
  const bool line = fx < 0.04 || fz < 0.04;
  // floor puts negative coordinates in the correct square, and an odd negative sum gives -1 from
  // %, which still fails == 0.
  const bool checker =
      (static_cast<long>(std::floor(x / 4.0)) + static_cast<long>(std::floor(z / 4.0))) % 2 == 0;
  double base[3] = {checker ? 96.0 : 120.0, checker ? 128.0 : 110.0, checker ? 64.0 : 70.0};
  if (line) base[0] = 230.0, base[1] = 230.0, base[2] = 220.0;
  // Far ground fades into the haze of the horizon.
  const double haze = 1.0 - std::exp(-t / 60.0);
  out[0] = base[0] * (1.0 - haze) + 190.0 * haze;
  out[1] = base[1] * (1.0 - haze) + 215.0 * haze;
  out[2] = base[2] * (1.0 - haze) + 240.0 * haze;
}

}  // namespace

void FaceDirection(int face, double u, double v, double d[3]) {
  switch (face) {
    case 1:
      d[0] = u, d[1] = -v, d[2] = 1.0;
      break;
    case 2:
      d[0] = -1.0, d[1] = -v, d[2] = u;
      break;
    case 3:
      d[0] = -u, d[1] = -v, d[2] = -1.0;
      break;
    case 4:
      d[0] = 1.0, d[1] = -v, d[2] = -u;
      break;
    case 5:
      d[0] = u, d[1] = 1.0, d[2] = v;
      break;
    // Face 6, and any number outside 1 to 5, looks down.
    default:
      d[0] = u, d[1] = -1.0, d[2] = -v;
      break;
  }
  Normalize(d);
}

void SceneColor(const DemoEye& eye, const double d[3], std::uint8_t rgb[3]) {
  // best starts far beyond any hit, so the first pillar hit always wins, and a later pillar
  // replaces it only when it is nearer.
  double best = 1e30, color[3];
  bool hit = false;
  for (const Pillar& p : kPillars) {
    double normal[3];
    const double t = HitPillar(eye, d, p, normal);
    if (t <= 0.0 || t >= best) continue;
    best = t;
    hit = true;
    if (p.flat) {
      color[0] = p.red, color[1] = p.green, color[2] = p.blue;
      continue;
    }
    // Sides are shaded with only the horizontal part of the sun, since their normals have no y
    // part; light runs from 0.35 facing away to 1.0 facing the sun.
    double sun[3] = {kSun[0], 0.0, kSun[2]};
    Normalize(sun);
    const double light = 0.35 + 0.65 * std::max(0.0, Dot(normal, sun));
    color[0] = p.red * light, color[1] = p.green * light, color[2] = p.blue * light;
  }
  if (d[1] < 0.0) {
    // The ground is the plane y = 0: from y = 1.6, a ray with d[1] = -0.2 meets it at t = 8, and
    // the ground wins only when no pillar is nearer.
    const double t = -eye.y / d[1];
    if (t < best) {
      Ground(eye, d, t, color);
      hit = true;
    }
  }
  if (!hit) Sky(d, color);
  for (int i = 0; i < 3; ++i)
    rgb[i] = ToByte(color[i]);
}

std::vector<std::uint8_t> RenderFace(const DemoEye& eye, int face, int side) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 3);
  for (int row = 0; row < side; ++row) {
    for (int col = 0; col < side; ++col) {
      double d[3];
      // Pixel centres map into [-1, 1]: with side 4, the columns give u = -0.75, -0.25, 0.25 and
      // 0.75.
      FaceDirection(face, 2.0 * (col + 0.5) / side - 1.0, 2.0 * (row + 0.5) / side - 1.0, d);
      SceneColor(eye, d, &pixels[(static_cast<std::size_t>(row) * side + col) * 3]);
    }
  }
  return pixels;
}

std::vector<std::uint8_t> RenderAllRound(const DemoEye& eye, int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
  for (int row = 0; row < height; ++row) {
    // Row centres run from near +pi/2 (up) in the top row to near -pi/2 in the bottom row.
    // Longitude 0, at the picture's centre, looks along +z, the same way face 1 looks.
    const double latitude = kPi * (0.5 - (row + 0.5) / height);
    for (int col = 0; col < width; ++col) {
      const double longitude = 2.0 * kPi * ((col + 0.5) / width - 0.5);
      const double d[3] = {std::cos(latitude) * std::sin(longitude), std::sin(latitude),
                           std::cos(latitude) * std::cos(longitude)};
      SceneColor(eye, d, &pixels[(static_cast<std::size_t>(row) * width + col) * 3]);
    }
  }
  return pixels;
}

}  // namespace panomix::cli
