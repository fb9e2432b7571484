#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "colormap/ColorMap.h"
#include "colormap/InverseTables.h"

namespace panomix {
namespace {

std::vector<std::uint8_t> RandomColorTable() {
  std::vector<std::uint8_t> table(kColorTableSize);
  std::uint32_t seed = 2024;
  for (auto& byte : table) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return table;
}

void BM_BuildInverseTables(benchmark::State& state) {
  const std::vector<std::uint8_t> table = RandomColorTable();
  ColorMap* map = new ColorMap(table.data(), 256);
  for (auto _ : state) {
    map->BuildInverseTables();
    benchmark::DoNotOptimize(map->inverse565[12345]);
  }
  map->Release();
}
BENCHMARK(BM_BuildInverseTables)->Unit(benchmark::kMillisecond);

// The plain definition: every cell against every entry, for comparison.
void BM_InverseTablesFullSearch(benchmark::State& state) {
  const std::vector<std::uint8_t> table = RandomColorTable();
  ColorMap* map = new ColorMap(table.data(), 256);
  for (auto _ : state) {
    FillInverseTablesByFullSearch(*map);
    benchmark::DoNotOptimize(map->inverse565[12345]);
  }
  map->Release();
}
BENCHMARK(BM_InverseTablesFullSearch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace panomix
