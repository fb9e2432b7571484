#include "colormap/InverseTables.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "colormap/ColorMap.h"

namespace panomix {
namespace {

// One table's cells: red and blue levels 0 to 31 (colour 8 * level), green levels 0 to
// greenLevels - 1 (colour greenStep * level + greenOffset); cell index
// (r << redShift) | (g << 5) | b.
struct CellGrid {
  int greenLevels;
  int greenStep;
  int redShift;
  int greenOffset = 0;
};

constexpr CellGrid k555Grid = {32, 8, 10};
constexpr CellGrid k565Grid = {64, 4, 11};
// The odd green levels 2j + 1 of the 565 table, colour 8j + 4, as a grid of their own.
constexpr CellGrid kOddGreen565Grid = {32, 8, 10, 4};

struct EntryRange {
  int begin;
  int end;
};

EntryRange EntriesInUse(const ColorMap& map) {
  return {map.UsedBegin(), map.UsedEnd()};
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
// that entry. Among the candidates each cell takes the nearest and, of equally near ones,
// the lowest index: the same cell as the full search, ties included.
constexpr int kBlock = 4;

void BlockSearch(const ColorMap& map, const CellGrid& grid, std::uint8_t* table) {
  const EntryRange range = EntriesInUse(map);
  std::uint8_t candidates[kPaletteSize];
  int nearest[kPaletteSize];
  for (int r0 = 0; r0 < 32; r0 += kBlock) {
    for (int g0 = 0; g0 < grid.greenLevels; g0 += kBlock) {
      for (int b0 = 0; b0 < 32; b0 += kBlock) {
        const int rLo = 8 * r0, rHi = 8 * (r0 + kBlock - 1);
        const int gLo = grid.greenStep * g0 + grid.greenOffset;
        const int gHi = grid.greenStep * (g0 + kBlock - 1) + grid.greenOffset;
        const int bLo = 8 * b0, bHi = 8 * (b0 + kBlock - 1);
        int bound = INT_MAX;
        for (int e = range.begin; e < range.end; ++e) {
          const std::uint8_t* c = map.colors[e];
          nearest[e] =
              NearSquare(c[0], rLo, rHi) + NearSquare(c[1], gLo, gHi) + NearSquare(c[2], bLo, bHi);
          bound = std::min(bound, FarSquare(c[0], rLo, rHi) + FarSquare(c[1], gLo, gHi) +
                                      FarSquare(c[2], bLo, bHi));
        }
        // Candidates nearest to the block first: a cell's scan can stop at the first
        // candidate that cannot come nearer than the best found so far.
        int candidateCount = 0;
        for (int e = range.begin; e < range.end; ++e) {
          if (nearest[e] <= bound) candidates[candidateCount++] = static_cast<std::uint8_t>(e);
        }
        std::sort(candidates, candidates + candidateCount, [&](std::uint8_t a, std::uint8_t b) {
          return nearest[a] < nearest[b] || (nearest[a] == nearest[b] && a < b);
        });
        for (int r = r0; r < r0 + kBlock; ++r) {
          for (int g = g0; g < g0 + kBlock; ++g) {
            for (int b = b0; b < b0 + kBlock; ++b) {
              const int green = grid.greenStep * g + grid.greenOffset;
              int best = INT_MAX, index = 0;
              for (int i = 0; i < candidateCount; ++i) {
                const int e = candidates[i];
                if (nearest[e] > best) break;
                const int d = SquaredDistance(map.colors[e], 8 * r, green, 8 * b);
                // Same choice as a scan in index order: the nearest, then the lowest index.
                if (d < best || (d == best && e < index)) {
                  best = d;
                  index = e;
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
  // A 565 cell with an even green level 2j has the colour of the 555 cell with green j,
  // so only the odd levels need a search of their own.
  std::uint8_t odd[kInverse555Size];
  BlockSearch(map, kOddGreen565Grid, odd);
  for (int r = 0; r < 32; ++r) {
    for (int g = 0; g < 32; ++g) {
      std::uint8_t* even = map.inverse565 + ((r << 11) | ((2 * g) << 5));
      std::memcpy(even, map.inverse555 + ((r << 10) | (g << 5)), 32);
      std::memcpy(even + 32, odd + ((r << 10) | (g << 5)), 32);
    }
  }
}

void FillInverseTablesByFullSearch(ColorMap& map) {
  FullSearch(map, k555Grid, map.inverse555);
  FullSearch(map, k565Grid, map.inverse565);
}

}  // namespace panomix
