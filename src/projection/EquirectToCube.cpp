#include "projection/EquirectToCube.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "foundation/CubeGeometry.h"
#include "foundation/Rounding.h"
#include "platform/CpuCount.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace panomix {
namespace {

// Lanczos with three lobes: passes through the samples and keeps detail near the
// panorama's limit better than a cubic, whose softness costs the fine lines of a face as
// detailed as the panorama. Stretched to a footprint it is a good low-pass filter too.
constexpr int kKernelRadius = 3;
constexpr int kKernelSteps = 1024;  // table entries per unit

class KernelTable {
 public:
  KernelTable() {
    for (int i = 0; i <= kKernelRadius * kKernelSteps; ++i) {
      const double t = static_cast<double>(i) / kKernelSteps;
      const double pt = kPi * t;
      weights_[i] = i == 0 ? 1.0f
                           : static_cast<float>(kKernelRadius * std::sin(pt) *
                                                std::sin(pt / kKernelRadius) / (pt * pt));
    }
    weights_[kKernelRadius * kKernelSteps] = 0;
  }
  float operator()(float t) const {
    const int i = RoundNonNegative<int>(std::fabs(t) * kKernelSteps);
    return i < kKernelRadius * kKernelSteps ? weights_[i] : 0.0f;
  }
#if defined(__SSE2__)
  // Four weights, each by the same steps as the one above.
  void Four(__m128 t, float* out) const {
    const __m128 magnitude = _mm_and_ps(t, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const __m128 scaled = _mm_add_ps(
        _mm_mul_ps(magnitude, _mm_set1_ps(static_cast<float>(kKernelSteps))), _mm_set1_ps(0.5f));
    alignas(16) std::int32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(scaled));
    for (int n = 0; n < 4; ++n)
      out[n] = index[n] < kKernelRadius * kKernelSteps ? weights_[index[n]] : 0.0f;
  }
#endif

 private:
  float weights_[kKernelRadius * kKernelSteps + 1];
};

const KernelTable& Kernel() {
  static const KernelTable table;
  return table;
}

// Where one face pixel looks in the panorama and how far its footprint reaches there.
struct Footprint {
  double x = 0;  // panorama position, pixel centres at whole numbers; not yet wrapped
  double y = 0;
  float spanX = 1;  // panorama pixels the face pixel covers along each axis, at least 1
  float spanY = 1;
};

Direction Minus(Direction a, Direction b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The pixel's position, and its footprint from the derivatives of longitude and latitude
// along the face's two pixel steps `du` and `dv`. The footprint's extent along each
// panorama axis is the root of the sum of squares of both steps' components: a box
// footprint turned against the panorama's axes spreads that far on average.
Footprint Locate(Direction d, Direction du, Direction dv, int width, int height) {
  Footprint f;
  DirectionToEquirect(d, width, height, f.x, f.y);
  const double rho2 = d.x * d.x + d.z * d.z;
  const double length2 = rho2 + d.y * d.y;
  if (rho2 < 1e-24) {
    // At the pole every longitude is as near as any other.
    f.spanX = static_cast<float>(width);
    f.spanY = 1;
    return f;
  }
  const double rho = std::sqrt(rho2);
  const auto longitudeStep = [&](Direction e) { return (d.z * e.x - d.x * e.z) / rho2; };
  const auto latitudeStep = [&](Direction e) {
    return (rho2 * e.y - d.y * (d.x * e.x + d.z * e.z)) / (rho * length2);
  };
  const double perLongitude = width / (2 * kPi);
  const double perLatitude = height / kPi;
  const double spanX = std::hypot(longitudeStep(du), longitudeStep(dv)) * perLongitude;
  const double spanY = std::hypot(latitudeStep(du), latitudeStep(dv)) * perLatitude;
  f.spanX = static_cast<float>(std::min(std::max(spanX, 1.0), static_cast<double>(width)));
  f.spanY = static_cast<float>(std::min(std::max(spanY, 1.0), static_cast<double>(height)));
  return f;
}

// How many panorama rows one pass over a footprint's columns sums at once.
constexpr int kRowsAtOnce = 4;

// Weighted sums of panorama rows, red, green and blue in the first three of four lanes.
// Rows that start at one column are summed together, a few at a time: each row's sum
// runs in column order in a register of its own, exactly as that row alone would, and the
// rows join the total in their order, so grouping them changes no bit of the result. It
// lets the sums of several rows overlap instead of each waiting on its own additions.
#if defined(__SSE2__)
class RowSums {
 public:
  template <typename Source>
  void Add(const Source& source, const std::uint8_t* const* lines, const float* weights, int count,
           int column, int columns) {
    switch (count) {
      case 4:
        return AddRows<4>(source, lines, weights, column, columns);
      case 3:
        return AddRows<3>(source, lines, weights, column, columns);
      case 2:
        return AddRows<2>(source, lines, weights, column, columns);
      default:
        return AddRows<1>(source, lines, weights, column, columns);
    }
  }
  void Store(float sum[4]) const { _mm_storeu_ps(sum, total_); }

 private:
  template <int N, typename Source>
  void AddRows(const Source& source, const std::uint8_t* const* lines, const float* weights,
               int column, int columns) {
    bool lastLine = false;
    for (int n = 0; n < N; ++n)
      lastLine = lastLine || source.IsLastLine(lines[n]);
    __m128 rows[N];
    for (__m128& row : rows)
      row = _mm_setzero_ps();
    const auto sum = [&](auto load) {
      source.ForEachOffset(column, columns, [&](std::size_t offset, float w) {
        const __m128 weight = _mm_set1_ps(w);
        for (int n = 0; n < N; ++n)
          rows[n] = _mm_add_ps(rows[n], _mm_mul_ps(load(lines[n] + offset), weight));
      });
    };
    // A pixel is read as four bytes at once, except on the plane's last line, whose last
    // pixel may be the plane's last three bytes.
    if (lastLine) {
      sum([&](const std::uint8_t* p) { return Pixel(source.HasFourBytesAt(p), p); });
    } else {
      sum([](const std::uint8_t* p) { return Pixel(true, p); });
    }
    for (int n = 0; n < N; ++n)
      total_ = _mm_add_ps(total_, _mm_mul_ps(rows[n], _mm_set1_ps(weights[n])));
  }

  static __m128 Pixel(bool fourBytes, const std::uint8_t* p) {
    std::uint32_t word;
    if (fourBytes) {
      std::memcpy(&word, p, 4);
    } else {
      word = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(word));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
  }

  __m128 total_ = _mm_setzero_ps();
};
#else
class RowSums {
 public:
  template <typename Source>
  void Add(const Source& source, const std::uint8_t* const* lines, const float* weights, int count,
           int column, int columns) {
    for (int n = 0; n < count; ++n) {
      float r = 0, g = 0, b = 0;
      source.ForEachOffset(column, columns, [&](std::size_t offset, float w) {
        const std::uint8_t* p = lines[n] + offset;
        r += w * p[0];
        g += w * p[1];
        b += w * p[2];
      });
      total_[0] += weights[n] * r;
      total_[1] += weights[n] * g;
      total_[2] += weights[n] * b;
    }
  }
  void Store(float sum[4]) const { std::copy(total_, total_ + 4, sum); }

 private:
  float total_[4] = {0, 0, 0, 0};
};
#endif

// Filters the panorama around one footprint: the kernel stretched to the
// footprint's span on each axis, separable in longitude and latitude. Longitude wraps;
// rows beyond a pole continue on the opposite longitude.
class Sampler {
 public:
  explicit Sampler(const PanoramaView& panorama)
      : pano_(panorama),
        weightsX_(static_cast<std::size_t>(panorama.width) + 8),
        weightsY_(static_cast<std::size_t>(panorama.height) + 8),
        lines_(weightsY_.size()),
        lineWeights_(weightsY_.size()),
        lineColumns_(weightsY_.size()),
        lastLine_(panorama.data + static_cast<std::size_t>(panorama.height - 1) * panorama.stride),
        end_(panorama.data + static_cast<std::size_t>(panorama.height - 1) * panorama.stride +
             static_cast<std::size_t>(panorama.width) * panorama.channels) {}

  void Sample(const Footprint& f, std::uint8_t* out) {
    const int width = pano_.width;
    const int height = pano_.height;
    // A kernel wider than the panorama would meet itself round the sphere; a footprint
    // that large sees a whole ring anyway.
    const float spanX = std::min(f.spanX, width / (2.0f * kKernelRadius));
    const float spanY = std::min(f.spanY, height / (2.0f * kKernelRadius));
    const double x = f.x - width * std::floor(f.x / width);
    const int firstColumn = static_cast<int>(std::ceil(x - kKernelRadius * spanX));
    const int columns = static_cast<int>(std::floor(x + kKernelRadius * spanX)) - firstColumn + 1;
    const int firstRow = static_cast<int>(std::ceil(f.y - kKernelRadius * spanY));
    const int rows = static_cast<int>(std::floor(f.y + kKernelRadius * spanY)) - firstRow + 1;
    FillWeights(weightsX_.data(), firstColumn, columns, x, spanX);
    FillWeights(weightsY_.data(), firstRow, rows, f.y, spanY);
    float sumX = 0, sumY = 0;
    SumWeights(weightsX_.data(), columns, weightsY_.data(), rows, sumX, sumY);

    int lines = 0;
    for (int k = 0; k < rows; ++k) {
      const float weightY = weightsY_[k];
      if (weightY == 0) continue;
      int row = firstRow + k;
      int shift = 0;
      if (row < 0) {
        row = -1 - row;
        shift = width / 2;
      } else if (row >= height) {
        row = 2 * height - 1 - row;
        shift = width / 2;
      }
      row = std::clamp(row, 0, height - 1);
      int column = (firstColumn + shift) % width;
      if (column < 0) column += width;
      lines_[lines] = pano_.data + static_cast<std::size_t>(row) * pano_.stride;
      lineWeights_[lines] = weightY;
      lineColumns_[lines] = column;
      ++lines;
    }
    RowSums sums;
    for (int i = 0; i < lines;) {
      int count = 1;
      while (count < kRowsAtOnce && i + count < lines && lineColumns_[i + count] == lineColumns_[i])
        ++count;
      sums.Add(*this, &lines_[i], &lineWeights_[i], count, lineColumns_[i], columns);
      i += count;
    }
    float sum[4];
    sums.Store(sum);
    const float scale = 1.0f / (sumX * sumY);
    for (int i = 0; i < 3; ++i) {
      out[i] = static_cast<std::uint8_t>(std::clamp(sum[i] * scale + 0.5f, 0.0f, 255.0f));
    }
  }

  // Calls visit(offset, weight) for `columns` pixels of a line from `column` on, wrapping
  // round at the row's end, with the pixel's byte offset in the line and the horizontal
  // weights in order.
  template <typename Visit>
  void ForEachOffset(int column, int columns, Visit&& visit) const {
    const float* weight = weightsX_.data();
    const std::size_t channels = static_cast<std::size_t>(pano_.channels);
    while (columns > 0) {
      const int run = std::min(columns, pano_.width - column);
      std::size_t offset = static_cast<std::size_t>(column) * channels;
      for (int c = 0; c < run; ++c, offset += channels)
        visit(offset, weight[c]);
      weight += run;
      columns -= run;
      column = 0;
    }
  }

  bool IsLastLine(const std::uint8_t* line) const { return line == lastLine_; }
  bool HasFourBytesAt(const std::uint8_t* p) const { return p + 4 <= end_; }

 private:
  // The kernel at (first + k - centre) / span for k from 0 to count - 1.
  static void FillWeights(float* weights, int first, int count, double centre, float span) {
    const float inverse = 1.0f / span;
    const KernelTable& kernel = Kernel();
    int k = 0;
#if defined(__SSE2__)
    const __m128d centres = _mm_set1_pd(centre);
    const __m128 inverses = _mm_set1_ps(inverse);
    for (; k + 4 <= count; k += 4) {
      const __m128i positions =
          _mm_add_epi32(_mm_set1_epi32(first + k), _mm_setr_epi32(0, 1, 2, 3));
      const __m128d low = _mm_sub_pd(_mm_cvtepi32_pd(positions), centres);
      const __m128d high = _mm_sub_pd(_mm_cvtepi32_pd(_mm_srli_si128(positions, 8)), centres);
      kernel.Four(_mm_mul_ps(_mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)), inverses),
                  weights + k);
    }
#endif
    for (; k < count; ++k)
      weights[k] = kernel(static_cast<float>(first + k - centre) * inverse);
  }

  // The sums of both weight lists, each added in its order; side by side, so that the two
  // chains of additions overlap.
  static void SumWeights(const float* a, int countA, const float* b, int countB, float& sumA,
                         float& sumB) {
    float totalA = 0, totalB = 0;
    const int both = std::min(countA, countB);
    for (int k = 0; k < both; ++k) {
      totalA += a[k];
      totalB += b[k];
    }
    for (int k = both; k < countA; ++k)
      totalA += a[k];
    for (int k = both; k < countB; ++k)
      totalB += b[k];
    sumA = totalA;
    sumB = totalB;
  }

  const PanoramaView& pano_;
  std::vector<float> weightsX_;
  std::vector<float> weightsY_;
  // The rows of one footprint that have weight: where each starts, its weight, and the
  // column its pixels start from.
  std::vector<const std::uint8_t*> lines_;
  std::vector<float> lineWeights_;
  std::vector<int> lineColumns_;
  const std::uint8_t* lastLine_;
  const std::uint8_t* end_;  // just after the last pixel
};

// One run of the projection: the face coordinates shared by all workers and the rows
// still to do. Rows of the four faces around the horizon are done together, since they
// are the same pixels turned by a quarter turn; the up and down faces row by row.
class Projection {
 public:
  Projection(const PanoramaView& panorama, const ProjectionOptions& options, CubeFaces& faces)
      : pano_(panorama), side_(options.side), faces_(faces) {
    const int picture = options.grid == FaceGrid::kTiled ? side_ - 8 : side_;
    step_ = 2.0 / picture;
    coordinate_.resize(side_);
    for (int i = 0; i < side_; ++i) {
      const double p = options.grid == FaceGrid::kTiled ? StoredToPictureIndex(i, side_) : i;
      coordinate_[i] = (p + 0.5) * step_ - 1;
    }
    // Each face's horizontal shift against face 1, read from where its centre looks. The
    // yaw is taken in whole turns off first: a yaw of millions of turns would shift the
    // columns beyond any integer (fmod is exact, and leaves a yaw under one turn as it is).
    const double yawShift = std::fmod(options.yawRadians / (2 * kPi), 1.0) * pano_.width;
    double x1 = 0, y = 0;
    DirectionToEquirect(FaceToDirection(1, 0, 0), pano_.width, pano_.height, x1, y);
    for (int face = 1; face <= 6; ++face) {
      double x = x1;
      if (face <= 4)
        DirectionToEquirect(FaceToDirection(face, 0, 0), pano_.width, pano_.height, x, y);
      shift_[face - 1] = x - x1 + yawShift;
    }
  }

  void Work(Sampler& sampler) {
    const int tasks = 3 * side_;
    for (int task = next_.fetch_add(1); task < tasks; task = next_.fetch_add(1)) {
      if (task < 2 * side_) {
        CapRow(sampler, task < side_ ? 5 : 6, task % side_);
      } else {
        RingRow(sampler, task - 2 * side_);
      }
    }
  }

 private:
  // A tile border beyond the face's edge repeats the next face's first picture line, as
  // the build's seam stitching copies it: the same place along the edge (not the
  // continuation of this face's plane, which drifts along the edge away from its centre),
  // with that face's footprint.
  Footprint At(int face, int column, int row) const {
    double u = coordinate_[column], v = coordinate_[row];
    if (std::fabs(u) > 1 || std::fabs(v) > 1) {
      const Direction edge =
          FaceToDirection(face, std::clamp(u, -1.0, 1.0), std::clamp(v, -1.0, 1.0));
      const Direction outside = Minus(FaceToDirection(face, u, v), edge);
      const FacePoint next = DirectionToFace(
          {edge.x + 1e-6 * outside.x, edge.y + 1e-6 * outside.y, edge.z + 1e-6 * outside.z});
      const double firstLine = 1 - step_ / 2;
      face = next.face;
      u = std::clamp(next.u, -firstLine, firstLine);
      v = std::clamp(next.v, -firstLine, firstLine);
    }
    const Direction d = FaceToDirection(face, u, v);
    return Locate(d, Minus(FaceToDirection(face, u + step_, v), d),
                  Minus(FaceToDirection(face, u, v + step_), d), pano_.width, pano_.height);
  }

  std::uint8_t* Pixel(int face, int column, int row) {
    return faces_.rgb[face - 1].data() + (static_cast<std::size_t>(row) * side_ + column) * 3;
  }

  void CapRow(Sampler& sampler, int face, int row) {
    for (int column = 0; column < side_; ++column) {
      Footprint f = At(face, column, row);
      f.x += shift_[face - 1];
      sampler.Sample(f, Pixel(face, column, row));
    }
  }

  void RingRow(Sampler& sampler, int row) {
    for (int column = 0; column < side_; ++column) {
      const Footprint base = At(1, column, row);
      for (int face = 1; face <= 4; ++face) {
        Footprint f = base;
        f.x += shift_[face - 1];
        sampler.Sample(f, Pixel(face, column, row));
      }
    }
  }

  const PanoramaView& pano_;
  const int side_;
  CubeFaces& faces_;
  double step_ = 0;
  std::vector<double> coordinate_;
  double shift_[6] = {};
  std::atomic<int> next_{0};
};

bool CheckFaceSide(const ProjectionOptions& options, std::string& why) {
  char text[160];
  if (options.grid == FaceGrid::kTiled) {
    if (options.side < 16 || options.side > kMaxFaceSide || options.side % 4 != 0) {
      std::snprintf(text, sizeof text,
                    "faces of %d pixels cannot be cut into 4 x 4 tiles: choose a multiple of 4 "
                    "from 16 to %d",
                    options.side, kMaxFaceSide);
      why = text;
      return false;
    }
  } else if (options.side < 1 || options.side > kMaxFaceSide) {
    std::snprintf(text, sizeof text, "faces of %d pixels: choose a size from 1 to %d", options.side,
                  kMaxFaceSide);
    why = text;
    return false;
  }
  return true;
}

int WorkerCount(const ProjectionOptions& options, int tasks) {
  int workers = options.workers;
  if (workers <= 0) workers = UsableCpuCount();
  return std::clamp(workers, 1, tasks);
}

}  // namespace

int DefaultFaceSide(int panoramaWidth) {
  const double wanted = panoramaWidth / kPi;
  int best = kPanoramaFaceSides[0];
  for (int side : kPanoramaFaceSides) {
    if (std::fabs(std::log(side / wanted)) <= std::fabs(std::log(best / wanted))) best = side;
  }
  return best;
}

bool ReadFaceSide(const std::string& text, int& side) {
  for (int accepted : kPanoramaFaceSides) {
    if (text == std::to_string(accepted)) {
      side = accepted;
      return true;
    }
  }
  return false;
}

bool CheckPanoramaSize(int width, int height, std::string& why) {
  char text[200];
  if (width > kMaxPanoramaSide || height > kMaxPanoramaSide) {
    std::snprintf(text, sizeof text,
                  "the panorama is %dx%d pixels: at most %d pixels on each side can be projected",
                  width, height, kMaxPanoramaSide);
  } else if (width < 2 || height < 1 || width != 2 * height) {
    std::snprintf(text, sizeof text,
                  "the panorama is %dx%d pixels: an equirectangular panorama is exactly twice "
                  "as wide as it is high (2:1)",
                  width, height);
  } else {
    return true;
  }
  why = text;
  return false;
}

std::string PanoramaSizeFix(int width, int height) {
  std::string why;
  if (CheckPanoramaSize(width, height, why)) return "";
  const auto size = [](int w) { return std::to_string(w) + "x" + std::to_string(w / 2); };
  if (width > kMaxPanoramaSide || height > kMaxPanoramaSide) {
    return "scale it down to at most " + size(kMaxPanoramaSide - 1);
  }
  // The largest 2:1 picture inside it and the smallest around it, of an even width.
  const int cropWidth = width >= 2 * height ? 2 * height : width - width % 2;
  const int padWidth = width >= 2 * height ? width + width % 2 : 2 * height;
  std::vector<std::string> fixes;
  if (cropWidth >= 2) fixes.push_back("crop it to " + size(cropWidth));
  if (padWidth <= kMaxPanoramaSide) fixes.push_back("pad it to " + size(padWidth));
  if (fixes.empty()) return "scale it to a 2:1 size";
  return fixes.size() == 1 ? fixes[0] : fixes[0] + " or " + fixes[1];
}

std::string PanoramaShapeProblem(int width, int height, int bitsPerPixel) {
  if (bitsPerPixel == 16) {
    return "a 16-bit TGA panorama cannot be projected; save it with 24 or 32 bits";
  }
  std::string why;
  CheckPanoramaSize(width, height, why);
  return why;
}

bool ProjectToFaces(const PanoramaView& panorama, const ProjectionOptions& options,
                    CubeFaces& faces, std::string& why) {
  if (!CheckPanoramaSize(panorama.width, panorama.height, why) || !CheckFaceSide(options, why)) {
    return false;
  }
  if (!std::isfinite(options.yawRadians)) {
    why = "the yaw is not a finite number of degrees";
    return false;
  }
  if (panorama.data == nullptr || (panorama.channels != 3 && panorama.channels != 4) ||
      panorama.stride < static_cast<std::size_t>(panorama.width) * panorama.channels) {
    why = "the panorama's pixels are not 8-bit red, green, blue (and alpha) rows";
    return false;
  }
  const std::size_t faceBytes = static_cast<std::size_t>(options.side) * options.side * 3;
  try {
    faces.side = options.side;
    for (std::vector<std::uint8_t>& face : faces.rgb)
      face.resize(faceBytes);
    Projection projection(panorama, options, faces);
    const int workers = WorkerCount(options, 3 * options.side);
    std::vector<Sampler> samplers(workers, Sampler(panorama));
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    try {
      for (int i = 1; i < workers; ++i) {
        threads.emplace_back([&projection, &samplers, i] { projection.Work(samplers[i]); });
      }
    } catch (const std::system_error&) {
      // Fewer threads only take longer: the rows left over are done below.
    }
    projection.Work(samplers[0]);
    for (std::thread& thread : threads)
      thread.join();
  } catch (const std::bad_alloc&) {
    char text[160];
    std::snprintf(text, sizeof text, "out of memory for six faces of %d pixels", options.side);
    why = text;
    faces.side = 0;
    return false;
  }
  return true;
}

}  // namespace panomix
