#include "view/Render.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <new>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/CubeGeometry.h"
#include "foundation/Rounding.h"

namespace panomix {
namespace {

constexpr double kDegree = kPi / 180;
// Footprints wider than this many samples per direction are averaged from this many.
constexpr int kMaxFootprintSamples = 16;
// A view is sampled exactly at both ends of each run of this many pixels of a row, and
// in between along the straight line that joins them when both ends lie in one tile:
// at 1280 pixels across, on 2048-pixel faces, the positions stay within a tenth of a
// stored pixel of the exact ones at 90 degrees and a quarter at 120 degrees (measured),
// where a stored pixel is under half an output pixel.
constexpr int kSpan = 8;
// The view is drawn in upright strips of this many runs (64 pixels), each from its top
// row to its bottom: the stored pixels that one row of a strip reads are still in the
// first-level cache for the rows below, whichever way the rows run across the tiles.
// Drawn a whole row at a time, a view that runs steeply across the stored rows read a new
// cache line for nearly every pixel and took twice as long; strips twice as wide fell off
// the same edge at 120 degrees (measured on 2048-pixel faces).
constexpr int kStripRuns = 8;
constexpr float kFixedOne = 65536;
// Rows per share of the work handed to a thread.
constexpr int kBandRows = 32;

// One tile's constants for sampling: a position a from 0 to 1 across the tile's
// interior lies at stored pixel offset + a x scale (pixel centres at whole numbers).
struct TileSampler {
  const std::uint32_t* texels = nullptr;
  int side = 0;
  float offset = 0;
  float scale = 0;
  float last = 0;  // side - 1: the largest position that stays inside the tile
};

// A tile that sampling can read: at least 2 x 2 pixels, all of them there.
bool Drawable(const ViewTile& tile) {
  return tile.side >= 2 && tile.texels.size() >= static_cast<std::size_t>(tile.side) * tile.side;
}

// What stands in for tiles that were never filled.
const ViewTile& Checker() {
  static const ViewTile checker = [] {
    ViewTile tile;
    MakeCheckerTile(tile);
    return tile;
  }();
  return checker;
}

class CubeSampler {
 public:
  explicit CubeSampler(const ViewCube& cube) {
    for (int face = 0; face < kViewFaces; ++face) {
      for (int t = 0; t < kViewTilesPerFace; ++t) {
        const ViewTile& tile = Drawable(cube.tiles[face][t]) ? cube.tiles[face][t] : Checker();
        TileSampler& s = tiles_[face][t];
        s.texels = tile.texels.data();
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

  // Where a direction lands: its tile and the position in that tile's stored pixels, in
  // 1/65536ths of a pixel (pixel centres at multiples of 65536).
  struct Spot {
    const TileSampler* tile;
    std::int32_t px;
    std::int32_t py;
  };

  [[gnu::always_inline]] Spot Locate(float x, float y, float z) const {
    const FacePointOf<float> point = DirectionToFaceOf(x, y, z);
    const float tx = (point.u + 1) * 2;
    const float ty = (point.v + 1) * 2;
    const int column = std::clamp(static_cast<int>(tx), 0, kViewTilesPerRow - 1);
    const int row = std::clamp(static_cast<int>(ty), 0, kViewTilesPerRow - 1);
    const TileSampler& s = tiles_[point.face - 1][row * kViewTilesPerRow + column];
    const float px = std::clamp(s.offset + (tx - column) * s.scale, 0.0f, s.last);
    const float py = std::clamp(s.offset + (ty - row) * s.scale, 0.0f, s.last);
    return {&s, RoundNonNegative<std::int32_t>(px * kFixedOne),
            RoundNonNegative<std::int32_t>(py * kFixedOne)};
  }

  // Bilinear within the tile, in integers: weights in 256ths.
  [[gnu::always_inline]] static void Fetch(const TileSampler& s, std::int32_t px, std::int32_t py,
                                           std::uint8_t out[3]) {
    const std::int32_t ix = std::min(px >> 16, s.side - 2);
    const std::int32_t iy = std::min(py >> 16, s.side - 2);
    const std::uint32_t wx = static_cast<std::uint32_t>(px - (ix << 16)) >> 8;
    const std::uint32_t wy = static_cast<std::uint32_t>(py - (iy << 16)) >> 8;
    const std::uint32_t w11 = (wx * wy) >> 8;
    const std::uint32_t w01 = wx - w11;
    const std::uint32_t w10 = wy - w11;
    const std::uint32_t w00 = 256 - wx - wy + w11;
    const std::uint32_t* top = s.texels + static_cast<std::size_t>(iy) * s.side + ix;
    const std::uint32_t* bottom = top + s.side;
#if defined(__SSE2__)
    // The same sums, one 32-bit lane per channel: each texel pair's bytes interleaved
    // as 16-bit pairs, weighed by one multiply-add against (w00, w01) or (w10, w11).
    const __m128i zero = _mm_setzero_si128();
    __m128i upper = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top));
    __m128i lower = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom));
    upper = _mm_unpacklo_epi8(upper, _mm_srli_si128(upper, 4));
    lower = _mm_unpacklo_epi8(lower, _mm_srli_si128(lower, 4));
    const __m128i both = _mm_unpacklo_epi64(upper, lower);
    const __m128i upperWeights = _mm_set1_epi32(static_cast<int>(w00 | (w01 << 16)));
    const __m128i lowerWeights = _mm_set1_epi32(static_cast<int>(w10 | (w11 << 16)));
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(both, zero), upperWeights),
                                _mm_madd_epi16(_mm_unpackhi_epi8(both, zero), lowerWeights));
    sum = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(128)), 8);
    sum = _mm_packs_epi32(sum, sum);
    const auto rgb = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
    out[0] = static_cast<std::uint8_t>(rgb);
    out[1] = static_cast<std::uint8_t>(rgb >> 8);
    out[2] = static_cast<std::uint8_t>(rgb >> 16);
#else
    // Texels hold red and blue 16 bits apart, as green and the empty byte are: each pair is
    // weighed in one multiplication, and weights that sum to 256 keep every 16-bit lane's
    // sum below 65536, so that no lane carries into the next.
    constexpr std::uint32_t kLanes = 0x00FF00FF;
    constexpr std::uint32_t kHalf = 0x00800080;  // rounds each lane's sum on the shift by 8
    const std::uint32_t redBlue = (top[0] & kLanes) * w00 + (top[1] & kLanes) * w01 +
                                  (bottom[0] & kLanes) * w10 + (bottom[1] & kLanes) * w11 + kHalf;
    const std::uint32_t green = ((top[0] >> 8) & kLanes) * w00 + ((top[1] >> 8) & kLanes) * w01 +
                                ((bottom[0] >> 8) & kLanes) * w10 +
                                ((bottom[1] >> 8) & kLanes) * w11 + kHalf;
    out[0] = static_cast<std::uint8_t>(redBlue >> 8);
    out[1] = static_cast<std::uint8_t>(green >> 8);
    out[2] = static_cast<std::uint8_t>(redBlue >> 24);
#endif
  }

  // Asks for the two stored rows that a fetch at this spot reads.
  static void Prefetch(const Spot& spot) {
    const TileSampler& s = *spot.tile;
    const std::uint32_t* top =
        s.texels + static_cast<std::size_t>(std::min(spot.py >> 16, s.side - 2)) * s.side +
        std::min(spot.px >> 16, s.side - 2);
    __builtin_prefetch(top);
    __builtin_prefetch(top + s.side);
  }

  void Sample(float x, float y, float z, std::uint8_t out[3]) const {
    const Spot spot = Locate(x, y, z);
    Fetch(*spot.tile, spot.px, spot.py, out);
  }

 private:
  TileSampler tiles_[kViewFaces][kViewTilesPerFace];
};

// Where a run of pixels of one row starts and ends.
struct SpanEnds {
  CubeSampler::Spot a;
  CubeSampler::Spot b;
};

bool SizeInRange(int side) {
  return side >= 1 && side <= kMaxRenderSide;
}

// Every byte is written by the renderer, so a reused image is not cleared first.
bool Allocate(RgbImage& image, int width, int height) {
  try {
    image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  image.width = width;
  image.height = height;
  return true;
}

// Calls rows(begin, end) on bands of kBandRows rows, each thread taking the next band
// that no thread has taken: rows near a pole or across many tiles cost more than others,
// and equal shares of the rows left one thread waiting for the other.
template <typename Rows>
void RunRows(int height, int threads, const Rows& rows) {
  const int bands = (height + kBandRows - 1) / kBandRows;
  threads = std::clamp(threads, 1, bands);
  if (threads == 1) {
    rows(0, height);
    return;
  }
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int band = next++; band < bands; band = next++) {
      rows(band * kBandRows, std::min(height, (band + 1) * kBandRows));
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  for (int k = 1; k < threads; ++k)
    workers.emplace_back(work);
  work();
  for (std::thread& worker : workers)
    worker.join();
}

// One pinhole view's rays, row by row: each ray is the sum of a column's part and a row's
// part, both worked out once.
class PinholeRows {
 public:
  PinholeRows(const ViewCube& cube, const ViewAngles& angles, RgbImage& image)
      : sampler_(cube), image_(image), width_(image.width) {
    const double yaw = angles.yaw * kDegree;
    const double pitch = angles.pitch * kDegree;
    const Direction ahead = DirectionFromYawPitch(yaw, pitch);
    const Direction right = DirectionFromYawPitch(yaw + kPi / 2, 0);
    up_ = DirectionFromYawPitch(yaw, pitch + kPi / 2);
    // Image plane at distance 1: the field of view spans 2 x halfWidth across.
    const double halfWidth = std::tan(angles.fov * kDegree / 2);
    pixel_ = 2 * halfWidth / width_;
    columns_.resize(static_cast<std::size_t>(width_) * 3);
    for (int c = 0; c < width_; ++c) {
      const double x = (c + 0.5) * pixel_ - halfWidth;
      columns_[3 * c] = static_cast<float>(ahead.x + x * right.x);
      columns_[3 * c + 1] = static_cast<float>(ahead.y + x * right.y);
      columns_[3 * c + 2] = static_cast<float>(ahead.z + x * right.z);
    }
    halfHeight_ = pixel_ * image.height / 2;
  }

  // Rows begin to end. The next row's runs are located, and their texels asked for,
  // before this row is drawn: the texels arrive while it is.
  void Draw(int begin, int end) const {
    const int spans = (width_ + kSpan - 1) / kSpan;
    SpanEnds ends[2][kStripRuns];
    for (int k0 = 0; k0 < spans; k0 += kStripRuns) {
      const int k1 = std::min(k0 + kStripRuns, spans);
      SpanEnds* current = ends[0];
      SpanEnds* next = ends[1];
      LocateRuns(begin, k0, k1, current);
      for (int r = begin; r < end; ++r) {
        if (r + 1 < end) LocateRuns(r + 1, k0, k1, next);
        DrawRuns(r, k0, k1, current);
        std::swap(current, next);
      }
    }
  }

 private:
  // A ray's part that comes from its row.
  std::array<float, 3> RowPart(int r) const {
    const double y = halfHeight_ - (r + 0.5) * pixel_;
    return std::array<float, 3>{static_cast<float>(y * up_.x), static_cast<float>(y * up_.y),
                                static_cast<float>(y * up_.z)};
  }

  // Runs k0 to k1 of row r, into ends[0] on.
  void LocateRuns(int r, int k0, int k1, SpanEnds* ends) const {
    const std::array<float, 3> l = RowPart(r);
    for (int k = k0; k < k1; ++k, ++ends) {
      const float* first = &columns_[3 * k * kSpan];
      const float* last = &columns_[3 * (std::min((k + 1) * kSpan, width_) - 1)];
      ends->a = sampler_.Locate(first[0] + l[0], first[1] + l[1], first[2] + l[2]);
      ends->b = sampler_.Locate(last[0] + l[0], last[1] + l[1], last[2] + l[2]);
      CubeSampler::Prefetch(ends->a);
      CubeSampler::Prefetch(ends->b);
    }
  }

  void DrawRuns(int r, int k0, int k1, const SpanEnds* ends) const {
    const std::array<float, 3> l = RowPart(r);
    std::uint8_t* out = &image_.rgb[(static_cast<std::size_t>(r) * width_ + k0 * kSpan) * 3];
    for (int k = k0; k < k1; ++k, ++ends) {
      const int c0 = k * kSpan;
      const int n = std::min(kSpan, width_ - c0);
      if (ends->a.tile == ends->b.tile) {
        DrawRunInOneTile(*ends, n, out);
      } else {
        for (int c = c0; c < c0 + n; ++c) {
          const float* col = &columns_[3 * c];
          sampler_.Sample(col[0] + l[0], col[1] + l[1], col[2] + l[2], out + 3 * (c - c0));
        }
      }
      out += 3 * n;
    }
  }

  // The rays between two rays of one tile stay in that tile (a tile is a convex cone),
  // and across so few pixels the perspective is as good as linear.
  static void DrawRunInOneTile(const SpanEnds& ends, int n, std::uint8_t* out) {
    const CubeSampler::Spot& a = ends.a;
    const CubeSampler::Spot& b = ends.b;
    const std::int32_t dx = n > 1 ? (b.px - a.px) / (n - 1) : 0;
    const std::int32_t dy = n > 1 ? (b.py - a.py) / (n - 1) : 0;
    for (int i = 0; i < n; ++i, out += 3) {
      CubeSampler::Fetch(*a.tile, a.px + i * dx, a.py + i * dy, out);
    }
  }

  const CubeSampler sampler_;
  RgbImage& image_;
  const int width_;
  Direction up_;
  double pixel_ = 0;
  double halfHeight_ = 0;
  std::vector<float> columns_;
};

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

RenderRefusal RenderView(const ViewCube& cube, const ViewAngles& angles, int width, int height,
                         int threads, RgbImage& image) {
  if (!SizeInRange(width) || !SizeInRange(height)) return RenderRefusal::kBadSize;
  if (!(angles.fov >= kMinFieldOfView && angles.fov <= kMaxFieldOfView)) {
    return RenderRefusal::kBadFieldOfView;
  }
  if (!std::isfinite(angles.yaw) || !std::isfinite(angles.pitch)) return RenderRefusal::kBadAngle;
  if (!Allocate(image, width, height)) return RenderRefusal::kNoMemory;
  const PinholeRows rows(cube, angles, image);
  RunRows(height, threads, [&rows](int begin, int end) { rows.Draw(begin, end); });
  return RenderRefusal::kNone;
}

int DefaultEquirectWidth(const ViewCube& cube) {
  return std::min(4 * cube.PictureSide(), kMaxRenderSide);
}

namespace {

// The sine and cosine of every sample position along one axis of the equirectangular
// picture: pixel p cut into n samples (n from 1 to kMaxFootprintSamples) has sample k at
// p - 0.5 + (k + 0.5) / n. Each angle is the one EquirectToDirection takes, so the
// directions come out to the bit; made once rather than for every pixel that uses them,
// which spent two fifths of the time in sin and cos.
class SampleAngles {
 public:
  static constexpr int kPerPixel = kMaxFootprintSamples * (kMaxFootprintSamples + 1) / 2;

  // For pixels [first, first + count) of an axis whose angle at a position is
  // angle(position).
  template <typename Angle>
  bool Make(int first, int count, const Angle& angle) {
    first_ = first;
    try {
      sines_.resize(static_cast<std::size_t>(count) * kPerPixel);
      cosines_.resize(sines_.size());
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int p = first; p < first + count; ++p) {
      for (int n = 1; n <= kMaxFootprintSamples; ++n) {
        for (int k = 0; k < n; ++k) {
          const double radians = angle(p - 0.5 + (k + 0.5) / n);
          const std::size_t at = Index(p, n) + static_cast<std::size_t>(k);
          sines_[at] = std::sin(radians);
          cosines_[at] = std::cos(radians);
        }
      }
    }
    return true;
  }
  // The n samples of pixel p.
  const double* Sines(int p, int n) const { return &sines_[Index(p, n)]; }
  const double* Cosines(int p, int n) const { return &cosines_[Index(p, n)]; }

 private:
  std::size_t Index(int p, int n) const {
    return static_cast<std::size_t>(p - first_) * kPerPixel +
           static_cast<std::size_t>(n * (n - 1) / 2);
  }
  int first_ = 0;
  std::vector<double> sines_;
  std::vector<double> cosines_;
};

// One row of an equirectangular picture: its sample angles, and what each of its pixels
// spans in radians. A face pixel at face position (u, v) spans at least
// facePixel / (1 + u^2 + v^2) in any direction; the output pixel spans its longitude step
// times the cosine of its latitude across, and its latitude step down.
struct EquirectRow {
  const SampleAngles& longitudes;
  const SampleAngles& latitudes;
  int y;
  double facePixel;
  double step;
  double across;
};

// The mean of the samples over the footprint of pixel x of the row.
void DrawEquirectPixel(const CubeSampler& sampler, const EquirectRow& row, int x,
                       std::uint8_t* out) {
  const double centreCos = *row.latitudes.Cosines(row.y, 1);
  const double centreSin = *row.latitudes.Sines(row.y, 1);
  const FacePoint centre = DirectionToFace({*row.longitudes.Sines(x, 1) * centreCos, centreSin,
                                            *row.longitudes.Cosines(x, 1) * centreCos});
  const double local = row.facePixel / (1 + centre.u * centre.u + centre.v * centre.v);
  const int nx =
      std::clamp(static_cast<int>(std::ceil(row.across / local)), 1, kMaxFootprintSamples);
  const int ny = std::clamp(static_cast<int>(std::ceil(row.step / local)), 1, kMaxFootprintSamples);
  const double* lonSin = row.longitudes.Sines(x, nx);
  const double* lonCos = row.longitudes.Cosines(x, nx);
  const double* latSin = row.latitudes.Sines(row.y, ny);
  const double* latCos = row.latitudes.Cosines(row.y, ny);
  int sum[3] = {0, 0, 0};
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const Direction d{lonSin[i] * latCos[j], latSin[j], lonCos[i] * latCos[j]};
      std::uint8_t rgb[3];
      sampler.Sample(static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z),
                     rgb);
      for (int c = 0; c < 3; ++c)
        sum[c] += rgb[c];
    }
  }
  const int count = nx * ny;
  for (int c = 0; c < 3; ++c) {
    out[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
  }
}

}  // namespace

RenderRefusal RenderEquirect(const ViewCube& cube, int width, int threads, RgbImage& image) {
  if (!SizeInRange(width) || width % 2 != 0) return RenderRefusal::kBadSize;
  const int height = width / 2;
  if (!Allocate(image, width, height)) return RenderRefusal::kNoMemory;
  SampleAngles longitudes;
  if (!longitudes.Make(0, width, [width](double x) { return EquirectLongitude(x, width); })) {
    return RenderRefusal::kNoMemory;
  }

  const CubeSampler sampler(cube);
  const double facePixel = 2.0 / cube.PictureSide();
  const double step = 2 * kPi / width;
  std::atomic<bool> allocated{true};
  RunRows(height, threads, [&](int begin, int end) {
    SampleAngles latitudes;
    if (!latitudes.Make(begin, end - begin,
                        [height](double y) { return EquirectLatitude(y, height); })) {
      allocated = false;
      return;
    }
    for (int y = begin; y < end; ++y) {
      const double latitude = kPi / 2 - (y + 0.5) * step;
      const EquirectRow row{longitudes, latitudes, y, facePixel, step, step * std::cos(latitude)};
      std::uint8_t* out = &image.rgb[static_cast<std::size_t>(y) * width * 3];
      for (int x = 0; x < width; ++x, out += 3)
        DrawEquirectPixel(sampler, row, x, out);
    }
  });
  return allocated ? RenderRefusal::kNone : RenderRefusal::kNoMemory;
}

}  // namespace panomix
