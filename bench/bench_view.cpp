// One frame of the cube viewer: a 1280 x 720 view rendered on one core from a cube of
// 2048-pixel faces (every tile stored at 512), the largest the format holds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "view/Render.h"
#include "view/ViewCube.h"

namespace {

panomix::ViewCube& LargeCube() {
  static panomix::ViewCube cube = [] {
    panomix::ViewCube made;
    constexpr int kSide = 512;
    made.number = 1;
    made.sourceTileSide = kSide;
    std::mt19937 random(16);
    for (auto& face : made.tiles) {
      for (panomix::ViewTile& tile : face) {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kSide) * kSide * 3);
        for (std::uint8_t& byte : rgb)
          byte = static_cast<std::uint8_t>(random());
        panomix::MakePictureTile(tile, kSide, 1.0f, rgb, {});
      }
    }
    return made;
  }();
  return cube;
}

// One fixed view per run, so that a figure does not depend on how many frames the
// benchmark chose to draw: ahead and level, turned and raised across several faces and
// tiles, and near each pole, where a row of the view crosses the most stored rows.
void BM_RenderView1280x720(benchmark::State& state) {
  const panomix::ViewCube& cube = LargeCube();
  const panomix::ViewAngles angles{static_cast<double>(state.range(0)),
                                   static_cast<double>(state.range(1)), 90};
  panomix::RgbImage image;
  for (auto _ : state) {
    panomix::RenderView(cube, angles, 1280, 720, 1, image);
    benchmark::DoNotOptimize(image.rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * 1280 * 720);
}
BENCHMARK(BM_RenderView1280x720)
    ->ArgNames({"yaw", "pitch"})
    ->Args({0, 0})
    ->Args({30, 20})
    ->Args({45, 60})
    ->Args({135, -45})
    ->Unit(benchmark::kMillisecond);

}  // namespace
