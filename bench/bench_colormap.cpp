/*
 * Times two stages of building a colour map. The first part times filling a map's inverse tables,
 * once by BuildInverseTables and once by the full search, on one fixed pseudo-random colour table.
 * The second part writes six generated 1024 x 1024 TGA samples and an INI file into a temporary
 * folder, then times a whole ColorMapBuilder build over them. The sample set is a function-local
 * static, so the files are written once per process and the folder is removed when the program
 * exits.
 */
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
    // A linear congruential step. Only the top byte is kept because the low bits of such a
    // generator repeat with short periods. The fixed seed gives the same table on every run, so
    // timings compare across runs.
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return table;
}

void BM_BuildInverseTables(benchmark::State& state) {
  const std::vector<std::uint8_t> table = RandomColorTable();
  // The map is ended with Release, not delete, at the end of the benchmark.
  ColorMap* map = new ColorMap(table.data(), 256);
  for (auto _ : state) {
    // The same map is rebuilt on each iteration, so construction stays outside the timed loop.
    map->BuildInverseTables();
    // Reading one cell of the result keeps the compiler from discarding the build as unused.
    benchmark::DoNotOptimize(map->inverse565[12345]);
  }
  map->Release();
}
BENCHMARK(BM_BuildInverseTables)->Unit(benchmark::kMillisecond);

// The plain definition: every cell against every entry, for comparison.
void BM_InverseTablesFullSearch(benchmark::State& state) {
  const std::vector<std::uint8_t> table = RandomColorTable();
  // Same table and map setup as the benchmark above, so the two timings differ only in how the
  // tables are filled.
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

#include <cstdlib>
#include <filesystem>
#include <string>

#include "colormap/ColorMapBuilder.h"
#include "foundation/MessageBuffer.h"
#include "foundation/ProgressReporter.h"
#include "image/Tga.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"

namespace panomix {
namespace {

// Six photo-like 1024 x 1024 sample images in a temporary folder, and their INI file.
class NoProgress final : public ProgressReporter {
 public:
  void ReportProgress(const char*) override {}
};

class SampleSet {
 public:
  SampleSet() {
    char pattern[] = "/tmp/panomix-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern holds the folder's name afterwards.
    folder_ = ::mkdtemp(pattern);
    std::vector<std::uint8_t> rgb(1024 * 1024 * 3);
    std::uint32_t seed = 77;
    for (int face = 1; face <= 6; ++face) {
      for (int y = 0; y < 1024; ++y) {
        for (int x = 0; x < 1024; ++x) {
          seed = seed * 1664525u + 1013904223u;
          const int grain = static_cast<int>(seed >> 29);  // 0..7
          std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * 1024 + x) * 3];
          // The red channel adds face * 30, so each face differs. Example: x 1023, face 6, grain 7
          // gives 204 + 180 + 7 = 391, and & 0xFF wraps it to 135.
          p[0] = static_cast<std::uint8_t>((x / 5 + face * 30 + grain) & 0xFF);
          p[1] = static_cast<std::uint8_t>((y / 5 + grain) & 0xFF);
          p[2] = static_cast<std::uint8_t>(((x + y) / 9 + grain) & 0xFF);
        }
      }
      const std::string path = folder_ + "/s" + std::to_string(face) + ".tga";
      TgaWrite24(rgb.data(), 1024, 1024, 0, path.c_str());
    }
    ini_ = folder_ + "/p.ini";
    std::FILE* f = std::fopen(ini_.c_str(), "w");
    // One palette section with a single file set, a glob matching all six samples.
    std::fprintf(f, "[Palette_1]\nTotalFileSets=1\nFileSet_1=%s/*.tga\n", folder_.c_str());
    std::fclose(f);
  }
  ~SampleSet() { std::filesystem::remove_all(folder_); }
  const std::string& Ini() const { return ini_; }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  std::string ini_;
};

// Loading, dithering and counting the samples, then quantising: the palette stage of a
// build. Reported per megapixel of samples.
void BM_PaletteStage(benchmark::State& state) {
  // Static, so the roughly 19 MB of pixels are generated and written only on the first run of the
  // benchmark, not on every repetition.
  static SampleSet samples;
  MessageBuffer message;
  // As the INI's palette section names them.
  const PaletteSamples palette{"Palette_1", 256, {samples.Folder() + "/*.tga"}};
  NoProgress progress;
  for (auto _ : state) {
    // A new builder and map on each iteration, so every pass loads, dithers, counts and quantises
    // from scratch.
    ColorMap* map = ColorMapBuilder().Build(palette, FolderOf(samples.Ini()), message, progress);
    benchmark::DoNotOptimize(map);
    map->Release();
  }
  // Seconds per megapixel ("m" in the output is milliseconds).
  state.counters["per_Mpx"] =
      benchmark::Counter(6.0 * 1048576.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
// Wall-clock time is reported instead of the calling thread's CPU time, so waits such as file
// reads count toward the result.
BENCHMARK(BM_PaletteStage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace panomix
