#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "projection/EquirectToCube.h"
#include "support/AnalyticScene.h"

namespace {

// The analytic scene at 4096 x 2048 into six faces of 1024 pixels, on every core (or on
// the number of workers in the second argument).
void BM_ProjectToFaces(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  static std::vector<std::uint8_t> pano;
  static int panoWidth = 0;
  if (panoWidth != width) {
    pano = panomix::test::RenderSceneEquirect(width, width / 2, 1);
    panoWidth = width;
  }
  const panomix::PanoramaView view{pano.data(), width, width / 2,
                                   static_cast<std::size_t>(width) * 3, 3};
  panomix::ProjectionOptions options;
  options.side = width / 4;
  options.workers = static_cast<int>(state.range(1));
  panomix::CubeFaces faces;
  std::string why;
  for (auto _ : state) {
    if (!panomix::ProjectToFaces(view, options, faces, why)) state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(faces.rgb[0].data());
  }
  state.SetItemsProcessed(state.iterations() * 6 * options.side * options.side);
}
BENCHMARK(BM_ProjectToFaces)
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
