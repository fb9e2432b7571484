#include "colormap/InverseTables.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "colormap/ColorMap.h"

namespace panomix {
namespace {

// One table's cells: red and blue levels 0 to 31 (colour 8 * level), green levels 0 to
// greenLevels - 1 (colour greenStep * level); cell index (r << redShift) | (g << 5) | b.
struct CellGrid {
  int greenLevels;
  int greenStep;
  int redShift;
};

constexpr CellGrid k555Grid = {32, 8, 10};
constexpr CellGrid k565Grid = {64, 4, 11};

struct EntryRange {
  int begin;
  int end;
};

EntryRange EntriesInUse(const ColorMap& map) {
  const int begin = std::clamp(map.first, 0, kPaletteSize);
  const int end = static_cast<int>(
      std::clamp(std::int64_t{map.first} + map.count, std::int64_t{begin},
                 std::int64_t{kPaletteSize}));
  return {begin, end};
}

int SquaredDistance(const std::uint8_t* entry, int red, int green, int blue) {
  const int db = entry[2] - blue, dg = entry[1] - green, dr = entry[0] - red;
  return db * db + dg * dg + dr * dr;
}

void FullSearch(const ColorMap& map, const CellGrid& grid, std::uint8_t* table) {
  const EntryRange range = EntriesInUse(map);
  for (int r = 0; r < 32; ++r) {
    for (int g = 0; g < grid.greenLevels; ++g) {
      for (int b = 0; b < 32; ++b) {
        int best = INT_MAX, index = 0;
        for (int e = range.begin; e < range.end; ++e) {
          const int d = SquaredDistance(map.colors[e], 8 * r, grid.greenStep * g, 8 * b);
          if (d < best) {
            best = d;
            index = e;
          }
        }
        table[(r << grid.redShift) | (g << 5) | b] = static_cast<std::uint8_t>(index);
      }
    }
  }
}

// The squared distance from `c` to the nearest and to the farthest point of [lo, hi].
int NearSquare(int c, int lo, int hi) {
  const int d = c < lo ? lo - c : (c > hi ? c - hi : 0);
  return d * d;
}
int FarSquare(int c, int lo, int hi) {
  const int d = std::max(c - lo, hi - c);
  return d * d;
}

// Cells are searched in blocks of 4 x 4 x 4. For a block, an entry can be the nearest of
// one of its cells only if its least distance to the block's colour box is at most the
// smallest greatest distance of any entry: the cell's nearest entry is no farther than
// that entry. Scanning those candidates in index order with the same strict comparison
// as the full search gives the same cell, ties included.
constexpr int kBlock = 4;

void BlockSearch(const ColorMap& map, const CellGrid& grid, std::uint8_t* table) {
  const EntryRange range = EntriesInUse(map);
  std::uint8_t candidates[kPaletteSize];
  int nearest[kPaletteSize];
  for (int r0 = 0; r0 < 32; r0 += kBlock) {
    for (int g0 = 0; g0 < grid.greenLevels; g0 += kBlock) {
      for (int b0 = 0; b0 < 32; b0 += kBlock) {
        const int rLo = 8 * r0, rHi = 8 * (r0 + kBlock - 1);
        const int gLo = grid.greenStep * g0, gHi = grid.greenStep * (g0 + kBlock - 1);
        const int bLo = 8 * b0, bHi = 8 * (b0 + kBlock - 1);
        int bound = INT_MAX;
        for (int e = range.begin; e < range.end; ++e) {
          const std::uint8_t* c = map.colors[e];
          nearest[e] = NearSquare(c[0], rLo, rHi) + NearSquare(c[1], gLo, gHi) +
                       NearSquare(c[2], bLo, bHi);
          bound = std::min(bound, FarSquare(c[0], rLo, rHi) + FarSquare(c[1], gLo, gHi) +
                                      FarSquare(c[2], bLo, bHi));
        }
        int candidateCount = 0;
        for (int e = range.begin; e < range.end; ++e) {
          if (nearest[e] <= bound) candidates[candidateCount++] = static_cast<std::uint8_t>(e);
        }
        for (int r = r0; r < r0 + kBlock; ++r) {
          for (int g = g0; g < g0 + kBlock; ++g) {
            for (int b = b0; b < b0 + kBlock; ++b) {
              int best = INT_MAX, index = 0;
              for (int i = 0; i < candidateCount; ++i) {
                const int d =
                    SquaredDistance(map.colors[candidates[i]], 8 * r, grid.greenStep * g, 8 * b);
                if (d < best) {
                  best = d;
                  index = candidates[i];
                }
              }
              table[(r << grid.redShift) | (g << 5) | b] = static_cast<std::uint8_t>(index);
            }
          }
        }
      }
    }
  }
}

}  // namespace

void FillInverseTables(ColorMap& map) {
  BlockSearch(map, k555Grid, map.inverse555);
  BlockSearch(map, k565Grid, map.inverse565);
}

void FillInverseTablesByFullSearch(ColorMap& map) {
  FullSearch(map, k555Grid, map.inverse555);
  FullSearch(map, k565Grid, map.inverse565);
}

}  // namespace panomix
