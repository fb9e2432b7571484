// The PNG encoder's compression level and row filter, by size and speed, on one core: a
// 1024 x 1024 face of three kinds of picture. "scene": the analytic scene, smooth
// gradients and fine stripes; "photo": the same with the sensor noise of a photograph,
// which is what deflate spends its time on; "demo": the demo's world, flat colours and hard
// edges. Level 6 with the adaptive filter and filtered matching is what libpng does by
// default. The counter
// "ratio" is the file's size over the pixels' bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/DemoScene.h"
#include "cli/PngEncode.h"
#include "support/AnalyticScene.h"

namespace {

using panomix::cli::PngEncoding;
using panomix::cli::PngMatching;
using panomix::cli::PngRowFilter;
using panomix::cli::PngSettings;

constexpr int kSide = 1024;

std::vector<std::uint8_t> MakePicture(int kind) {
  if (kind == 2) return panomix::cli::RenderFace(panomix::cli::DemoEye{}, 1, kSide);
  std::vector<std::uint8_t> rgb = panomix::test::RenderSceneFace(1, kSide, 2);
  if (kind == 1) {
    std::uint32_t noise = 2024;
    for (std::uint8_t& byte : rgb) {
      noise = noise * 1664525u + 1013904223u;
      const int value = byte + static_cast<int>(noise >> 29) - 4;  // -4 to +3
      byte = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    }
  }
  return rgb;
}

const std::vector<std::uint8_t>& Picture(int kind) {
  static const std::vector<std::uint8_t> pictures[] = {MakePicture(0), MakePicture(1),
                                                       MakePicture(2)};
  return pictures[kind];
}

void BM_EncodePng(benchmark::State& state) {
  const std::vector<std::uint8_t>& rgb = Picture(static_cast<int>(state.range(0)));
  PngSettings settings;
  settings.level = static_cast<int>(state.range(1));
  settings.filter = static_cast<PngRowFilter>(state.range(2));
  settings.matching = static_cast<PngMatching>(state.range(3));
  std::size_t bytes = 0;
  for (auto _ : state) {
    PngEncoding encoding;
    std::string why;
    if (!encoding.Plan(rgb.data(), kSide, kSide, settings, why)) state.SkipWithError(why.c_str());
    for (std::size_t band = 0; band < encoding.Bands(); ++band)
      encoding.EncodeBand(band, why);
    std::FILE* sink = std::tmpfile();
    encoding.WriteTo(sink);
    bytes = static_cast<std::size_t>(std::ftell(sink));
    std::fclose(sink);
  }
  state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(rgb.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rgb.size()));
}

void Settings(benchmark::internal::Benchmark* bench) {
  for (int kind = 0; kind < 3; ++kind) {
    for (int level : {1, 2, 3, 6}) {
      for (PngRowFilter filter : {PngRowFilter::kNone, PngRowFilter::kSub, PngRowFilter::kUp,
                                  PngRowFilter::kPaeth, PngRowFilter::kAdaptive}) {
        for (PngMatching matching :
             {PngMatching::kDefault, PngMatching::kFiltered, PngMatching::kRuns}) {
          bench->Args({kind, level, static_cast<int>(filter), static_cast<int>(matching)});
        }
      }
    }
  }
}
BENCHMARK(BM_EncodePng)
    ->ArgNames({"kind", "level", "filter", "matching"})
    ->Apply(Settings)
    ->Unit(benchmark::kMillisecond);

}  // namespace
