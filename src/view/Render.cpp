#include "view/Render.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>

#include "foundation/CubeGeometry.h"

namespace panomix {
namespace {

constexpr double kDegree = kPi / 180;
// Footprints wider than this many samples per direction are averaged from this many.
constexpr int kMaxFootprintSamples = 16;

// One tile's constants for sampling: a position a from 0 to 1 across the tile's
// interior lies at stored pixel offset + a x scale (pixel centres at whole numbers).
struct TileSampler {
  const std::uint8_t* rgb = nullptr;
  int side = 0;
  float offset = 0;
  float scale = 0;
  float last = 0;  // side - 1: the largest position that stays inside the tile
};

class CubeSampler {
 public:
  explicit CubeSampler(const ViewCube& cube) {
    for (int face = 0; face < kViewFaces; ++face) {
      for (int t = 0; t < kViewTilesPerFace; ++t) {
        const ViewTile& tile = cube.tiles[face][t];
        TileSampler& s = tiles_[face][t];
        s.rgb = tile.rgb.data();
        s.side = tile.side;
        // A tile of r stored pixels was reduced from t source pixels whose outer ring
        // repeats the neighbours: the interior spans stored positions b to r - b,
        // b = r / t, and a pixel's centre sits half a pixel inside its left edge.
        s.offset = tile.border - 0.5f;
        s.scale = static_cast<float>(tile.side) - 2 * tile.border;
        s.last = static_cast<float>(tile.side - 1);
      }
    }
  }

  void Sample(const Direction& d, float out[3]) const {
    const FacePoint point = DirectionToFace(d);
    const float tx = static_cast<float>((point.u + 1) * 2);
    const float ty = static_cast<float>((point.v + 1) * 2);
    const int column = std::clamp(static_cast<int>(tx), 0, kViewTilesPerRow - 1);
    const int row = std::clamp(static_cast<int>(ty), 0, kViewTilesPerRow - 1);
    const TileSampler& s = tiles_[point.face - 1][row * kViewTilesPerRow + column];
    const float px = std::clamp(s.offset + (tx - column) * s.scale, 0.0f, s.last);
    const float py = std::clamp(s.offset + (ty - row) * s.scale, 0.0f, s.last);
    const int ix = std::min(static_cast<int>(px), s.side - 2);
    const int iy = std::min(static_cast<int>(py), s.side - 2);
    const float fx = px - ix;
    const float fy = py - iy;
    const std::size_t stride = static_cast<std::size_t>(s.side) * 3;
    const std::uint8_t* top = s.rgb + iy * stride + ix * 3;
    const std::uint8_t* bottom = top + stride;
    for (int c = 0; c < 3; ++c) {
      const float upper = top[c] + (top[c + 3] - top[c]) * fx;
      const float lower = bottom[c] + (bottom[c + 3] - bottom[c]) * fx;
      out[c] = upper + (lower - upper) * fy;
    }
  }

 private:
  TileSampler tiles_[kViewFaces][kViewTilesPerFace];
};

std::uint8_t ToByte(float value) {
  return static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

bool SizeInRange(int side) {
  return side >= 1 && side <= kMaxRenderSide;
}

bool Allocate(RgbImage& image, int width, int height) {
  try {
    image.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  image.width = width;
  image.height = height;
  return true;
}

// Calls rows(begin, end) on bands of rows, one band per thread.
template <typename Rows>
void RunRows(int height, int threads, const Rows& rows) {
  threads = std::clamp(threads, 1, height);
  if (threads == 1) {
    rows(0, height);
    return;
  }
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  for (int k = 1; k < threads; ++k) {
    workers.emplace_back(rows, height * k / threads, height * (k + 1) / threads);
  }
  rows(0, height / threads);
  for (std::thread& worker : workers)
    worker.join();
}

}  // namespace

const char* RenderRefusalText(RenderRefusal refusal) {
  switch (refusal) {
    case RenderRefusal::kNone:
      return "no refusal";
    case RenderRefusal::kBadSize:
      return "the image size must be 1 to 32768 pixels in each direction";
    case RenderRefusal::kBadFieldOfView:
      return "the field of view must be 1 to 170 degrees";
    case RenderRefusal::kBadAngle:
      return "yaw and pitch must be numbers of degrees";
    case RenderRefusal::kNoMemory:
      return "not enough memory for the image";
  }
  return "unknown refusal";
}

void SampleDirection(const ViewCube& cube, double x, double y, double z, float rgb[3]) {
  CubeSampler(cube).Sample({x, y, z}, rgb);
}

RenderRefusal RenderView(const ViewCube& cube, const ViewAngles& angles, int width, int height,
                         int threads, RgbImage& image) {
  if (!SizeInRange(width) || !SizeInRange(height)) return RenderRefusal::kBadSize;
  if (!(angles.fov >= kMinFieldOfView && angles.fov <= kMaxFieldOfView)) {
    return RenderRefusal::kBadFieldOfView;
  }
  if (!std::isfinite(angles.yaw) || !std::isfinite(angles.pitch)) return RenderRefusal::kBadAngle;
  if (!Allocate(image, width, height)) return RenderRefusal::kNoMemory;

  const double yaw = angles.yaw * kDegree;
  const double pitch = angles.pitch * kDegree;
  const Direction ahead = DirectionFromYawPitch(yaw, pitch);
  const Direction right = DirectionFromYawPitch(yaw + kPi / 2, 0);
  const Direction up = DirectionFromYawPitch(yaw, pitch + kPi / 2);
  // Image plane at distance 1: the field of view spans 2 x halfWidth across.
  const double halfWidth = std::tan(angles.fov * kDegree / 2);
  const double pixel = 2 * halfWidth / width;
  std::vector<Direction> columns(width);
  for (int c = 0; c < width; ++c) {
    const double x = (c + 0.5) * pixel - halfWidth;
    columns[c] = {ahead.x + x * right.x, ahead.y + x * right.y, ahead.z + x * right.z};
  }
  const double halfHeight = pixel * height / 2;
  const CubeSampler sampler(cube);
  RunRows(height, threads, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      const double y = halfHeight - (r + 0.5) * pixel;
      const Direction lift{y * up.x, y * up.y, y * up.z};
      std::uint8_t* out = &image.rgb[static_cast<std::size_t>(r) * width * 3];
      for (int c = 0; c < width; ++c, out += 3) {
        const Direction& col = columns[c];
        float rgb[3];
        sampler.Sample({col.x + lift.x, col.y + lift.y, col.z + lift.z}, rgb);
        out[0] = ToByte(rgb[0]);
        out[1] = ToByte(rgb[1]);
        out[2] = ToByte(rgb[2]);
      }
    }
  });
  return RenderRefusal::kNone;
}

int DefaultEquirectWidth(const ViewCube& cube) {
  return std::min(4 * cube.PictureSide(), kMaxRenderSide);
}

RenderRefusal RenderEquirect(const ViewCube& cube, int width, int threads, RgbImage& image) {
  if (!SizeInRange(width) || width % 2 != 0) return RenderRefusal::kBadSize;
  const int height = width / 2;
  if (!Allocate(image, width, height)) return RenderRefusal::kNoMemory;

  const CubeSampler sampler(cube);
  // A face pixel at face position (u, v) spans at least 2 / side / (1 + u^2 + v^2)
  // radians in any direction; the output pixel spans its longitude step times the
  // cosine of its latitude across, and its latitude step down.
  const double facePixel = 2.0 / cube.PictureSide();
  const double step = 2 * kPi / width;
  RunRows(height, threads, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const double latitude = kPi / 2 - (y + 0.5) * step;
      const double across = step * std::cos(latitude);
      std::uint8_t* out = &image.rgb[static_cast<std::size_t>(y) * width * 3];
      for (int x = 0; x < width; ++x, out += 3) {
        const FacePoint centre = DirectionToFace(EquirectToDirection(x, y, width, height));
        const double local = facePixel / (1 + centre.u * centre.u + centre.v * centre.v);
        const int nx =
            std::clamp(static_cast<int>(std::ceil(across / local)), 1, kMaxFootprintSamples);
        const int ny =
            std::clamp(static_cast<int>(std::ceil(step / local)), 1, kMaxFootprintSamples);
        float sum[3] = {0, 0, 0};
        for (int j = 0; j < ny; ++j) {
          const double sy = y - 0.5 + (j + 0.5) / ny;
          for (int i = 0; i < nx; ++i) {
            const double sx = x - 0.5 + (i + 0.5) / nx;
            float rgb[3];
            sampler.Sample(EquirectToDirection(sx, sy, width, height), rgb);
            for (int c = 0; c < 3; ++c)
              sum[c] += rgb[c];
          }
        }
        const float count = static_cast<float>(nx * ny);
        for (int c = 0; c < 3; ++c)
          out[c] = ToByte(sum[c] / count);
      }
    }
  });
  return RenderRefusal::kNone;
}

}  // namespace panomix
