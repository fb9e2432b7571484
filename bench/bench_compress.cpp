// LZW encode and decode throughput on the kinds of data the build compresses, each piece
// coded in a call of its own as the build does: palette-index tiles of a photo-like
// picture (256 tiles of 128 x 128, 16 KB each), the two inverse tables of colour maps
// (32 KB and 64 KB, of 16 maps), and 4 MB of mixed data in one piece.
//
// With PANOMIX_BENCH_DUMP_DIR set, the program also writes the same bytes to
// tiles.bin, inverse.bin and mixed.bin there, so that other coders can be timed on
// exactly this data (tiles.bin holds the tiles one after another).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "compress/Lzw.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kTileSide = 128;
constexpr int kTileCount = 256;  // a 2048 x 2048 image: 4 MB of tiles
constexpr std::uint32_t kColorMapCount = 16;

struct Rgb {
  int r, g, b;
};

int Clamp(double v) {
  return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
}

// A photo-like picture, 16 x 16 tiles: a sky gradient over rolling hills with fine
// texture, a sun and a brick wall for hard edges.
Rgb Photo(int x, int y) {
  const int side = kTileSide * 16;
  const double horizon = side * 0.45 + 60 * std::sin(x * 0.004) + 25 * std::sin(x * 0.021);
  double r, g, b;
  if (y < horizon) {
    const double t = y / horizon;
    r = 90 + 80 * t;
    g = 140 + 60 * t;
    b = 230 - 20 * t;
  } else {
    const double t = (y - horizon) / side;
    const double texture = 30 * std::sin(x * 0.15 + y * 0.05) * std::sin(y * 0.11);
    r = 70 + 120 * t + texture;
    g = 110 - 30 * t + texture;
    b = 40 + 60 * t + texture / 2;
  }
  const int dx = x - side * 2 / 3, dy = y - side / 3;
  if (dx * dx + dy * dy < 180 * 180) r = 240, g = 220, b = 180;
  if (x > side / 8 && x < side / 4 && y > side / 2 && y < side * 3 / 4) {
    r = 150 + (x % 32 < 4 || y % 16 < 2 ? 60 : 0), g = 60, b = 50;
  }
  return Rgb{Clamp(r), Clamp(g), Clamp(b)};
}

// A colour map stand-in: 256 colours taken from the picture, and the nearest of them
// for every 555 and 565 colour, the inverse tables a real colour map stores.
struct Palette {
  std::array<Rgb, 256> colors;
  Bytes inverse555;  // 32 x 32 x 32
  Bytes inverse565;  // 32 x 64 x 32

  explicit Palette(std::uint32_t seed) {
    std::mt19937 random(seed);
    const int side = kTileSide * 16;
    for (Rgb& c : colors) {
      const Rgb p = Photo(static_cast<int>(random() % side), static_cast<int>(random() % side));
      const auto jitter = [&](int v) { return Clamp(v + static_cast<int>(random() % 21) - 10); };
      c = Rgb{jitter(p.r), jitter(p.g), jitter(p.b)};
    }
    inverse555 = Table(5, 5, 5);
    inverse565 = Table(5, 6, 5);
  }

  std::uint8_t Nearest(int r, int g, int b) const {
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
      const int dr = colors[i].r - r, dg = colors[i].g - g, db = colors[i].b - b;
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    return static_cast<std::uint8_t>(best);
  }

  Bytes Table(int redBits, int greenBits, int blueBits) const {
    Bytes table;
    for (int r = 0; r < (1 << redBits); ++r) {
      for (int g = 0; g < (1 << greenBits); ++g) {
        for (int b = 0; b < (1 << blueBits); ++b) {
          table.push_back(Nearest(r << (8 - redBits), g << (8 - greenBits), b << (8 - blueBits)));
        }
      }
    }
    return table;
  }
};

const Palette& ThePalette() {
  static const Palette palette(1);
  return palette;
}

// The picture mapped to the palette, with noise standing in for the dither, stored
// tile after tile.
Bytes PhotoTiles() {
  const Palette& palette = ThePalette();
  const int side = kTileSide * 16;
  std::mt19937 random(2);
  Bytes tiles(static_cast<std::size_t>(kTileCount) * kTileSide * kTileSide);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const Rgb c = Photo(x, y);
      const auto dither = [&](int v) {
        return Clamp(v + static_cast<int>(random() % 13) - 6) >> 3;
      };
      const std::uint8_t index =
          palette.inverse555[(dither(c.r) << 10) | (dither(c.g) << 5) | dither(c.b)];
      const int tile = (y / kTileSide) * 16 + x / kTileSide;
      tiles[static_cast<std::size_t>(tile) * kTileSide * kTileSide + (y % kTileSide) * kTileSide +
            x % kTileSide] = index;
    }
  }
  return tiles;
}

// The inverse tables of several colour maps, each map's two tables one after another.
Bytes InverseTables() {
  Bytes tables;
  for (std::uint32_t map = 0; map < kColorMapCount; ++map) {
    const Palette palette(100 + map);
    tables.insert(tables.end(), palette.inverse555.begin(), palette.inverse555.end());
    tables.insert(tables.end(), palette.inverse565.begin(), palette.inverse565.end());
  }
  return tables;
}

// A workload: the pieces coded one call each, as the build codes them.
struct Workload {
  Bytes data;
  std::vector<std::size_t> pieceSizes;
  std::vector<Bytes> streams;  // each piece's encoder output

  Workload(Bytes bytes, std::vector<std::size_t> sizes)
      : data(std::move(bytes)), pieceSizes(std::move(sizes)) {
    std::size_t at = 0;
    for (const std::size_t size : pieceSizes) {
      Bytes out(size);
      out.resize(
          panomix::LzwEncode(data.data() + at, out.data(), static_cast<std::uint32_t>(size)));
      streams.push_back(std::move(out));
      at += size;
    }
  }
};

const Workload& Tiles();
const Workload& Tables();

// Tiles, text, runs, noise and table data in pieces of a few KB.
Bytes MixedData() {
  static const char* const kWords[] = {"cube ", "face ", "tile ", "palette ",    "colour ",
                                       "map ",  "the ",  "of ",   "resolution ", "\n"};
  const Bytes& tiles = Tiles().data;
  const Bytes& tables = Tables().data;
  std::mt19937 random(3);
  Bytes mixed;
  while (mixed.size() < (4u << 20)) {
    const std::size_t piece = 1024 + random() % 16384;
    switch (random() % 5) {
      case 0:
      case 1: {
        const std::size_t from = random() % (tiles.size() - piece);
        mixed.insert(mixed.end(), tiles.begin() + from, tiles.begin() + from + piece);
        break;
      }
      case 2:
        for (std::size_t n = 0; n < piece; n += 6) {
          const std::string word = kWords[random() % std::size(kWords)];
          mixed.insert(mixed.end(), word.begin(), word.end());
        }
        break;
      case 3:
        if (random() % 2) {
          mixed.insert(mixed.end(), piece, static_cast<std::uint8_t>(random()));
        } else {
          for (std::size_t n = 0; n < piece; ++n)
            mixed.push_back(static_cast<std::uint8_t>(random()));
        }
        break;
      default: {
        const std::size_t from = random() % (tables.size() - piece);
        mixed.insert(mixed.end(), tables.begin() + from, tables.begin() + from + piece);
        break;
      }
    }
  }
  mixed.resize(4u << 20);
  return mixed;
}

const Workload& Tiles() {
  static const Workload workload(PhotoTiles(),
                                 std::vector<std::size_t>(kTileCount, kTileSide * kTileSide));
  return workload;
}

const Workload& Tables() {
  static const Workload workload(InverseTables(), [] {
    std::vector<std::size_t> sizes;
    for (std::uint32_t map = 0; map < kColorMapCount; ++map) {
      sizes.insert(sizes.end(), {32768, 65536});
    }
    return sizes;
  }());
  return workload;
}

const Workload& Mixed() {
  static const Workload workload(MixedData(), {4u << 20});
  return workload;
}

void Encode(benchmark::State& state, const Workload& workload) {
  Bytes out(workload.data.size());
  std::size_t streamBytes = 0;
  panomix::LzwCoder coder;  // one per worker in the build, kept from piece to piece
  for (auto _ : state) {
    std::size_t at = 0;
    streamBytes = 0;
    for (const std::size_t size : workload.pieceSizes) {
      streamBytes += coder.Encode(workload.data.data() + at, out.data() + at,
                                  static_cast<std::uint32_t>(size));
      at += size;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * workload.data.size()));
  state.counters["ratio"] = static_cast<double>(workload.data.size()) / streamBytes;
}

void Decode(benchmark::State& state, const Workload& workload) {
  Bytes out(workload.data.size());
  panomix::LzwCoder coder;
  for (auto _ : state) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < workload.pieceSizes.size(); ++i) {
      const Bytes& stream = workload.streams[i];
      const std::size_t size = workload.pieceSizes[i];
      if (stream.size() < size) {
        const panomix::LzwDecodeResult result = coder.Decode(
            out.data() + at, stream.data(), static_cast<std::uint32_t>(size), stream.size());
        if (!result.Ok()) state.SkipWithError("decode failed");
      }
      at += size;
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (out != workload.data) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * workload.data.size()));
}

void BM_LzwEncodeTiles(benchmark::State& state) {
  Encode(state, Tiles());
}
void BM_LzwDecodeTiles(benchmark::State& state) {
  Decode(state, Tiles());
}
void BM_LzwEncodeInverseTables(benchmark::State& state) {
  Encode(state, Tables());
}
void BM_LzwDecodeInverseTables(benchmark::State& state) {
  Decode(state, Tables());
}
void BM_LzwEncodeMixed4MB(benchmark::State& state) {
  Encode(state, Mixed());
}
void BM_LzwDecodeMixed4MB(benchmark::State& state) {
  Decode(state, Mixed());
}

BENCHMARK(BM_LzwEncodeTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwDecodeTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwEncodeInverseTables)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzwDecodeInverseTables)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzwEncodeMixed4MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwDecodeMixed4MB)->Unit(benchmark::kMillisecond);

void DumpWorkloads() {
  const char* dir = std::getenv("PANOMIX_BENCH_DUMP_DIR");
  if (dir == nullptr || *dir == '\0') return;
  const std::pair<const char*, const Workload*> files[] = {
      {"tiles.bin", &Tiles()}, {"inverse.bin", &Tables()}, {"mixed.bin", &Mixed()}};
  for (const auto& [name, workload] : files) {
    const std::string path = std::string(dir) + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      continue;
    }
    std::fwrite(workload->data.data(), 1, workload->data.size(), file);
    std::fclose(file);
  }
}

const bool kDumped = (DumpWorkloads(), true);

}  // namespace
