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

// A block's colour box and the entries that may be nearest to one of its cells, nearest
// to the box first: a cell's scan can stop at the first candidate that cannot come nearer
// than the best found so far.
struct BlockCandidates {
  int count = 0;
  std::uint8_t entries[kPaletteSize];
  int nearest[kPaletteSize];
};

struct ColourBox {
  int rLo, rHi, gLo, gHi, bLo, bHi;
};

ColourBox BlockBox(const CellGrid& grid, int r0, int g0, int b0) {
  return {8 * r0,
          8 * (r0 + kBlock - 1),
          grid.greenStep * g0 + grid.greenOffset,
          grid.greenStep * (g0 + kBlock - 1) + grid.greenOffset,
          8 * b0,
          8 * (b0 + kBlock - 1)};
}

void FindCandidates(const ColorMap& map, EntryRange range, const ColourBox& box,
                    BlockCandidates& out) {
  int bound = INT_MAX;
  for (int e = range.begin; e < range.end; ++e) {
    const std::uint8_t* c = map.colors[e];
    out.nearest[e] = NearSquare(c[0], box.rLo, box.rHi) + NearSquare(c[1], box.gLo, box.gHi) +
                     NearSquare(c[2], box.bLo, box.bHi);
    bound = std::min(bound, FarSquare(c[0], box.rLo, box.rHi) + FarSquare(c[1], box.gLo, box.gHi) +
                                FarSquare(c[2], box.bLo, box.bHi));
  }
  out.count = 0;
  for (int e = range.begin; e < range.end; ++e) {
    if (out.nearest[e] <= bound) out.entries[out.count++] = static_cast<std::uint8_t>(e);
  }
  const int* nearest = out.nearest;
  std::sort(out.entries, out.entries + out.count, [nearest](std::uint8_t a, std::uint8_t b) {
    return nearest[a] < nearest[b] || (nearest[a] == nearest[b] && a < b);
  });
}

std::uint8_t NearestCandidate(const ColorMap& map, const BlockCandidates& candidates, int red,
                              int green, int blue) {
  int best = INT_MAX, index = 0;
  for (int i = 0; i < candidates.count; ++i) {
    const int e = candidates.entries[i];
    if (candidates.nearest[e] > best) break;
    const int d = SquaredDistance(map.colors[e], red, green, blue);
    // Same choice as a scan in index order: the nearest, then the lowest index.
    if (d < best || (d == best && e < index)) {
      best = d;
      index = e;
    }
  }
  return static_cast<std::uint8_t>(index);
}

void SearchBlock(const ColorMap& map, const CellGrid& grid, int r0, int g0, int b0,
                 BlockCandidates& candidates, std::uint8_t* table) {
  FindCandidates(map, EntriesInUse(map), BlockBox(grid, r0, g0, b0), candidates);
  for (int r = r0; r < r0 + kBlock; ++r) {
    for (int g = g0; g < g0 + kBlock; ++g) {
      const int green = grid.greenStep * g + grid.greenOffset;
      for (int b = b0; b < b0 + kBlock; ++b) {
        table[(r << grid.redShift) | (g << 5) | b] =
            NearestCandidate(map, candidates, 8 * r, green, 8 * b);
      }
    }
  }
}

void BlockSearch(const ColorMap& map, const CellGrid& grid, std::uint8_t* table) {
  BlockCandidates candidates;
  for (int r0 = 0; r0 < 32; r0 += kBlock) {
    for (int g0 = 0; g0 < grid.greenLevels; g0 += kBlock) {
      for (int b0 = 0; b0 < 32; b0 += kBlock)
        SearchBlock(map, grid, r0, g0, b0, candidates, table);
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
