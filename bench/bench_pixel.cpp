// Pixel pipeline timings. Each benchmark reports px_time, the time per source pixel; the
// literal dither beside the optimised one gives a same-run baseline on these noisy,
// shared machines.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "../tests/pixel/PixelTestSupport.h"
#include "../tests/pixel/ReferenceDither.h"
#include "pixel/Convert.h"
#include "pixel/Dither.h"
#include "pixel/Reduce.h"

namespace panomix {
namespace {

constexpr int kImageSide = 1024;

// Built once, from seed 42: 255 random colours with {255, 0, 255} appended, giving 256 entries.
// Every benchmark shares this map, and its construction is never timed.
const ColorMap& SampleMap() {
  static const test::ColorMapPtr map = [] {
    std::mt19937 rng(42);
    auto colours = test::RandomColours(rng, 255);
    colours.push_back({255, 0, 255});
    return test::MakeColorMap(colours);
  }();
  return *map;
}

// Photo-like 888: smooth gradients with a little grain.
std::vector<std::uint8_t> PhotoImage(int width, int height) {
  // A fixed seed, so every call yields the same image and the Photo benchmarks dither identical
  // input.
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> grain(-6, 6);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height * 3);
  auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &image[(static_cast<std::size_t>(y) * width + x) * 3];
      // Red ramps across the width and green down the height: x * 255 / width reaches 254 at x
      // 1023. Blue follows the diagonal, (x + y) * 127 / width, which reaches 253 at the far
      // corner. Each channel gets grain in -6..6 and is clamped to 0..255.
      p[0] = clamp(x * 255 / width + grain(rng));
      p[1] = clamp(y * 255 / height + grain(rng));
      p[2] = clamp((x + y) * 127 / width + grain(rng));
    }
  }
  return image;
}

std::vector<std::uint8_t> NoiseImage(int width, int height) {
  std::mt19937 rng(2);
  // Uniform random bytes with no smooth areas, the hardest input for the dither.
  return test::RandomBytes(rng, static_cast<std::size_t>(width) * height * 3);
}

void PerPixel(benchmark::State& state, double pixels) {
  // The rate flag divides pixels times iterations by the elapsed time, and kInvert flips that into
  // time per pixel. Example: 1,048,576 pixels at 10 ms an iteration reads as about 9.5 ns.
  state.counters["px_time"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

enum Target { kToPal8, kTo565, kInPlace888 };

void DitherBench(benchmark::State& state, std::vector<std::uint8_t> image, Target target) {
  const int n = kImageSide;
  const ColorMap& map = SampleMap();
  // Two bytes a pixel fits the 565 words. The palette target reuses the same buffer at one byte a
  // pixel.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n) * n * 2);
  std::vector<std::uint8_t> work = image;
  DitherRows rows;
  for (auto _ : state) {
    if (target == kInPlace888) {
      // The in-place dither overwrites work, so it is restored from the untouched image with the
      // clock paused. Every iteration then dithers the same input and the copy is not timed.
      state.PauseTiming();
      work = image;
      state.ResumeTiming();
      DitherTargets inPlace;
      inPlace.rgb888 = work.data();
      inPlace.stride = n;
      // Source and target are the same buffer. No map is passed, so no palette indices are
      // produced.
      DitherPixels(rows, inPlace, ConstPixelView{work.data(), n, n, n, kLayout888}, nullptr);
    } else {
      DitherTargets targets;
      // Only the selected target is set. The map is passed only for palette output.
      targets.words565 = target == kTo565 ? out.data() : nullptr;
      targets.pal8 = target == kToPal8 ? out.data() : nullptr;
      targets.stride = n;
      DitherPixels(rows, targets, ConstPixelView{image.data(), n, n, n, kLayout888},
                   target == kToPal8 ? &map : nullptr);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(work.data());
  }
  PerPixel(state, double(n) * n);
}

void BM_DitherToPal8_Photo(benchmark::State& s) {
  DitherBench(s, PhotoImage(kImageSide, kImageSide), kToPal8);
}
void BM_DitherToPal8_Noise(benchmark::State& s) {
  DitherBench(s, NoiseImage(kImageSide, kImageSide), kToPal8);
}
void BM_DitherTo565_Photo(benchmark::State& s) {
  DitherBench(s, PhotoImage(kImageSide, kImageSide), kTo565);
}
void BM_DitherInPlace888_Photo(benchmark::State& s) {
  DitherBench(s, PhotoImage(kImageSide, kImageSide), kInPlace888);
}

// The 5-bit dither of a colour map's samples (888 to 888, no palette) on each path, the
// scalar reference first: the argument is the SimdPath. A path the processor lacks is
// skipped.
void BM_DitherSamples888_Photo(benchmark::State& state) {
  // The argument is cast straight to SimdPath. Registration passes 0, 1 and 2.
  const auto path = static_cast<SimdPath>(state.range(0));
  // The label is set before any skip, so a skipped row still names its path.
  state.SetLabel(SimdPathName(path));
  if (!SimdPathAvailable(path)) {
    state.SkipWithError("not on this processor");
    return;
  }
  const int n = kImageSide;
  const std::vector<std::uint8_t> image = PhotoImage(n, n);
  std::vector<std::uint8_t> out(image.size());
  DitherRows rows;
  DitherTargets targets;
  targets.rgb888 = out.data();
  targets.stride = n;
  for (auto _ : state) {
    // Calls the given path directly, so each argument times one path's code.
    dither_detail::DitherPixelsOn(path, rows, targets,
                                  ConstPixelView{image.data(), n, n, n, kLayout888}, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  PerPixel(state, double(n) * n);
}

// The literal algorithm, as a baseline for the palette dither.
void BM_LiteralDitherToPal8_Photo(benchmark::State& state) {
  const int n = kImageSide;
  const std::vector<std::uint8_t> image = PhotoImage(n, n);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n) * n);
  for (auto _ : state) {
    // Writes one index byte per pixel against the same SampleMap, so its time compares directly
    // with BM_DitherToPal8_Photo.
    test::ReferenceDither(image.data(), 888, n, n, n, n, nullptr, nullptr, nullptr, out.data(),
                          &SampleMap());
    benchmark::DoNotOptimize(out.data());
  }
  PerPixel(state, double(n) * n);
}

// A 256 x 256 source tile reduced at level 1 (to 128) or 2 (to 64).
void ReduceBench(benchmark::State& state, PixelLayout layout) {
  // Output side is side >> level: 128 at level 1, 64 at level 2.
  const int side = 256, level = static_cast<int>(state.range(0));
  const int bytes = LayoutBytesPerPixel(layout);
  const std::vector<std::uint8_t> face = NoiseImage(1024, side);  // a face-wide strip
  std::vector<std::uint8_t> out(static_cast<std::size_t>(side) * side * bytes);
  // Both layouts see the same 3072-byte rows. For 888, 3 bytes a pixel gives a stride of 1024; for
  // 555, 2 bytes a pixel gives 1536.
  const int faceStride = 1024 * 3 / bytes;  // the strip viewed in the layout's pixels
  for (auto _ : state) {
    ReduceTile(out.data(), face.data(), side >> level, side >> level, side >> level, faceStride,
               level, layout, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  // Counted in source pixels, 65,536 per tile, whatever the level.
  PerPixel(state, double(side) * side);
}

void BM_ReduceTile888(benchmark::State& s) {
  ReduceBench(s, kLayout888);
}
void BM_ReduceTile555(benchmark::State& s) {
  ReduceBench(s, kLayout555);
}

void Convert555Bench(benchmark::State& state, int srcStride) {
  const int side = 256;
  std::mt19937 rng(3);
  const std::vector<std::uint8_t> words =
      test::RandomBytes(rng, static_cast<std::size_t>(srcStride) * side * 2);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(side) * side);
  for (auto _ : state) {
    ConvertPixels(PixelView{out.data(), side, side, side, kLayoutPal8},
                  ConstPixelView{words.data(), side, side, srcStride, kLayout555},
                  ConvertOptions{true, &SampleMap()});
    benchmark::DoNotOptimize(out.data());
  }
  PerPixel(state, double(side) * side);
}

void BM_Convert555ToPal8_Fast(benchmark::State& s) {
  // A stride equal to the width leaves the rows back to back in memory.
  Convert555Bench(s, 256);
}
void BM_Convert555ToPal8_Ordinary(benchmark::State& s) {
  // One extra word after each row, so rows are not contiguous.
  Convert555Bench(s, 257);
}

// The literal dither is registered first, so its baseline prints just ahead of the optimised
// palette dither.
BENCHMARK(BM_LiteralDitherToPal8_Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DitherToPal8_Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DitherToPal8_Noise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DitherTo565_Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DitherInPlace888_Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DitherSamples888_Photo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
// No Unit is given, so these small-tile timings print in the library's default nanoseconds.
BENCHMARK(BM_ReduceTile888)->Arg(1)->Arg(2);
BENCHMARK(BM_ReduceTile555)->Arg(1)->Arg(2);
BENCHMARK(BM_Convert555ToPal8_Fast);
BENCHMARK(BM_Convert555ToPal8_Ordinary);

}  // namespace
}  // namespace panomix
