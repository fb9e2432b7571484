/*
 * Computes the test scene's colour for any viewing direction, renders it supersampled into
 * equirectangular panoramas and cube faces, and keeps a PSNR meter for comparing results with
 * those renders. SceneColour splits directions at the horizon between Sky and Ground, which fill
 * three floats on the 0 to 255 scale. Both render functions average samples x samples such colours
 * per pixel through StoreMean, and both use ForRows to spread rows over threads.
 * PictureOfTiledFace drops a tiled face's repeated border pixels so that it lines up pixel for
 * pixel with a RenderSceneFace picture.
 */
#include "support/AnalyticScene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace panomix::test {
namespace {

constexpr double kDegree = kPi / 180;

// Linear blend where t = 0 gives a and t = 1 gives b; t is not clamped here, so callers keep it
// between 0 and 1.
void Mix(const float a[3], const float b[3], double t, float out[3]) {
  for (int i = 0; i < 3; ++i)
    out[i] = static_cast<float>(a[i] + (b[i] - a[i]) * t);
}

void Set(float out[3], float r, float g, float b) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
}

bool InDisc(double x, double z, double cx, double cz, double radius) {
  return std::hypot(x - cx, z - cz) < radius;
}

void Sky(Direction d, double latitude, double longitude, float rgb[3]) {
  static constexpr float kHorizon[3] = {190, 215, 250};
  static constexpr float kZenith[3] = {25, 60, 160};
  // Latitude 0 gives the horizon colour and 90 degrees the zenith's; at 45 degrees each channel
  // lies halfway, so red is (190 + 25) / 2 = 107.5.
  Mix(kHorizon, kZenith, latitude / (kPi / 2), rgb);
  // The north mark, on the plane y = 1: a yellow disc at the pole, a red one to the right.
  const double px = d.x / d.y, pz = d.z / d.y;
  // Dividing by d.y, which is positive in Sky, projects d onto that plane; a radius of 0.04 there
  // covers about 2.3 degrees around the pole.
  if (InDisc(px, pz, 0, 0, 0.04)) return Set(rgb, 250, 220, 40);
  if (InDisc(px, pz, 0.08, 0, 0.025)) return Set(rgb, 230, 30, 30);
  const Direction sun = DirectionFromYawPitch(35 * kDegree, 20 * kDegree);
  const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // d need not have unit length, so the dot product is divided by its length before it is compared
  // with cos 4 degrees.
  if ((d.x * sun.x + d.y * sun.y + d.z * sun.z) / length > std::cos(4 * kDegree)) {
    return Set(rgb, 255, 245, 200);
  }
  // Stripes half a degree apart, between 3 and 8 degrees above the horizon.
  if (latitude > 3 * kDegree && latitude < 8 * kDegree) {
    // Quarter-degree bands alternate, so one dark and one light band make up the half-degree
    // period; for negative longitudes an odd band gives a remainder of -1 rather than 1, which the
    // != 0 test still counts as dark.
    const bool dark = static_cast<long>(std::floor(longitude / (0.25 * kDegree))) % 2 != 0;
    if (dark) Set(rgb, 60, 40, 30);
  }
}

void Ground(Direction d, float rgb[3]) {
  // The ground plane y = -1, squares half a unit wide, fading to their mean far away.
  const double px = d.x / -d.y, pz = d.z / -d.y;
  // The marks are tested before the checkers so that they cover them.
  if (InDisc(px, pz, 0, 0, 0.06)) return Set(rgb, 220, 40, 220);
  if (InDisc(px, pz, 0, 0.12, 0.04)) return Set(rgb, 40, 220, 220);
  static constexpr float kLight[3] = {200, 200, 190};
  static constexpr float kDark[3] = {70, 90, 60};
  static constexpr float kMean[3] = {135, 145, 125};
  // The floors of twice px and pz number the half-unit squares, and the parity of their sum
  // alternates them; an odd negative sum gives -1, which is still not 0.
  const bool light =
      (static_cast<long>(std::floor(px * 2)) + static_cast<long>(std::floor(pz * 2))) % 2 == 0;
  // At a distance of 6 or less the checkers keep full contrast, at 16 or more they show only the
  // mean, and at 11 the blend is halfway.
  const double fade = std::clamp((std::hypot(px, pz) - 6) / 10, 0.0, 1.0);
  Mix(light ? kLight : kDark, kMean, fade, rgb);
}

// Runs rows(first, end) for bands of rows on every core.
void ForRows(int rows, const std::function<void(int)>& row) {
  // Each thread claims the next row from the shared counter until it passes rows, so every row
  // runs exactly once; `row` must tolerate concurrent calls for different rows.
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int y = next++; y < rows; y = next++)
      row(y);
  };
  // hardware_concurrency may report 0, so at least one worker runs, and the calling thread counts
  // as one of the workers.
  const int workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (int i = 1; i < workers; ++i)
    threads.emplace_back(work);
  work();
  for (std::thread& thread : threads)
    thread.join();
}

void StoreMean(const float sum[3], int count, std::uint8_t* out) {
  for (int i = 0; i < 3; ++i) {
    // Rounds the mean to the nearest value: a red sum of 1001 over 4 samples gives 250.25, plus
    // 0.5 is 250.75, stored as 250.
    out[i] = static_cast<std::uint8_t>(std::clamp(sum[i] / count + 0.5f, 0.0f, 255.0f));
  }
}

}  // namespace

void SceneColour(Direction d, float rgb[3]) {
  const double longitude = std::atan2(d.x, d.z);
  const double latitude = std::atan2(d.y, std::hypot(d.x, d.z));
  // A direction with y of zero or less, the horizon included, takes the ground branch, so Sky
  // always divides by a positive y.
  if (d.y > 0) {
    Sky(d, latitude, longitude, rgb);
  } else {
    Ground(d, rgb);
  }
}

std::vector<std::uint8_t> RenderSceneEquirect(int width, int height, int samples) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  ForRows(height, [&](int y) {
    for (int x = 0; x < width; ++x) {
      float sum[3] = {0, 0, 0};
      for (int b = 0; b < samples; ++b) {
        for (int a = 0; a < samples; ++a) {
          float c[3];
          // Point a sits (a + 0.5) / samples - 0.5 from the pixel's coordinate: one sample lands
          // exactly on x, and two samples land at x - 0.25 and x + 0.25.
          SceneColour(EquirectToDirection(x - 0.5 + (a + 0.5) / samples,
                                          y - 0.5 + (b + 0.5) / samples, width, height),
                      c);
          for (int i = 0; i < 3; ++i)
            sum[i] += c[i];
        }
      }
      StoreMean(sum, samples * samples, &rgb[(static_cast<std::size_t>(y) * width + x) * 3]);
    }
  });
  return rgb;
}

std::vector<std::uint8_t> RenderSceneFace(int face, int side, int samples) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
  ForRows(side, [&](int y) {
    for (int x = 0; x < side; ++x) {
      float sum[3] = {0, 0, 0};
      for (int b = 0; b < samples; ++b) {
        for (int a = 0; a < samples; ++a) {
          // Maps the face onto -1 to 1: with side 248 and one sample, x = 0 gives u = -0.996 and x
          // = 247 gives 0.996.
          const double u = (x + (a + 0.5) / samples) / side * 2 - 1;
          const double v = (y + (b + 0.5) / samples) / side * 2 - 1;
          float c[3];
          SceneColour(FaceToDirection(face, u, v), c);
          for (int i = 0; i < 3; ++i)
            sum[i] += c[i];
        }
      }
      StoreMean(sum, samples * samples, &rgb[(static_cast<std::size_t>(y) * side + x) * 3]);
    }
  });
  return rgb;
}

std::vector<std::uint8_t> PictureOfTiledFace(const std::uint8_t* rgb, int side) {
  // Each tile is side / 4 wide and loses its first and last pixel, 8 pixels in each direction in
  // all; side 256 gives tiles of 64 and a picture of 248.
  const int tile = side / 4;
  const int picture = side - 8;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(picture) * picture * 3);
  const auto inner = [tile](int i) { return i % tile != 0 && i % tile != tile - 1; };
  for (int y = 0; y < side; ++y) {
    if (!inner(y)) continue;
    const int py = static_cast<int>(StoredToPictureIndex(y, side));
    for (int x = 0; x < side; ++x) {
      if (!inner(x)) continue;
      const int px = static_cast<int>(StoredToPictureIndex(x, side));
      for (int i = 0; i < 3; ++i) {
        out[(static_cast<std::size_t>(py) * picture + px) * 3 + i] =
            rgb[(static_cast<std::size_t>(y) * side + x) * 3 + i];
      }
    }
  }
  return out;
}

void PsnrMeter::Add(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    squares_ += d * d;
  }
  count_ += bytes;
}

double PsnrMeter::Psnr() const {
  // An empty meter or an exact match would divide by zero, so both report 99.
  if (count_ == 0 || squares_ == 0) return 99;
  // A mean squared error of 65.025 gives 10 log10(65025 / 65.025) = 30 dB.
  return 10 * std::log10(255.0 * 255.0 * count_ / squares_);
}

}  // namespace panomix::test
