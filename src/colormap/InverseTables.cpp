#include "colormap/InverseTables.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "colormap/ColorMap.h"
#include "pixel/ColorKey.h"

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

int SquaredDistance(const std::uint8_t* entry, int red, int green, int blue) {
  const int db = entry[2] - blue, dg = entry[1] - green, dr = entry[0] - red;
  return db * db + dg * dg + dr * dr;
}

void FullSearch(const PaletteTables& map, EntryRange range, const CellGrid& grid,
                std::uint8_t* table) {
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

void FindCandidates(const PaletteTables& map, EntryRange range, const ColourBox& box,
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

std::uint8_t NearestCandidate(const PaletteTables& map, const BlockCandidates& candidates, int red,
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

void SearchBlock(const PaletteTables& map, EntryRange range, const CellGrid& grid, int r0, int g0,
                 int b0, BlockCandidates& candidates, std::uint8_t* table) {
  FindCandidates(map, range, BlockBox(grid, r0, g0, b0), candidates);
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

void BlockSearch(const PaletteTables& map, EntryRange range, const CellGrid& grid,
                 std::uint8_t* table) {
  BlockCandidates candidates;
  for (int r0 = 0; r0 < 32; r0 += kBlock) {
    for (int g0 = 0; g0 < grid.greenLevels; g0 += kBlock) {
      for (int b0 = 0; b0 < 32; b0 += kBlock)
        SearchBlock(map, range, grid, r0, g0, b0, candidates, table);
    }
  }
}

// The 555 cell of the colour of 565 cell `cell`, whose green level is even.
int Matching555Cell(int cell) {
  const int r = cell >> 11, g = (cell >> 5) & 0x3F, b = cell & 0x1F;
  return (r << 10) | ((g / 2) << 5) | b;
}

bool EvenGreen565(int cell) {
  return ((cell >> 5) & 1) == 0;
}

void CountDisagreements(const PaletteTables& stored, InverseTableCheck& check) {
  for (int cell = 0; cell < kInverse565Size; ++cell) {
    if (!EvenGreen565(cell)) continue;
    const int match = Matching555Cell(cell);
    if (stored.inverse565[cell] == stored.inverse555[match]) continue;
    if (check.disagreeing++ == 0)
      check.firstDisagreeing = {565, cell, stored.inverse565[cell], match,
                                stored.inverse555[match]};
  }
}

void CountDepartures(const std::uint8_t* stored, const std::uint8_t* built, int size, int table,
                     InverseTableCheck& check) {
  for (int cell = 0; cell < size; ++cell) {
    if (stored[cell] == built[cell]) continue;
    if (check.notAsBuilt++ == 0)
      check.firstNotAsBuilt = {table, cell, stored[cell], -1, built[cell]};
  }
}

}  // namespace

void FillInverseTables(PaletteTables& tables, int begin, int end) {
  const EntryRange range{begin, end};
  BlockSearch(tables, range, k555Grid, tables.inverse555);
  // A 565 cell with an even green level 2j has the colour of the 555 cell with green j,
  // so only the odd levels need a search of their own.
  std::uint8_t odd[kInverse555Size];
  BlockSearch(tables, range, kOddGreen565Grid, odd);
  for (int r = 0; r < 32; ++r) {
    for (int g = 0; g < 32; ++g) {
      std::uint8_t* even = tables.inverse565 + ((r << 11) | ((2 * g) << 5));
      std::memcpy(even, tables.inverse555 + ((r << 10) | (g << 5)), 32);
      std::memcpy(even + 32, odd + ((r << 10) | (g << 5)), 32);
    }
  }
}

void FillInverseTables(ColorMap& map) {
  FillInverseTables(map, map.UsedBegin(), map.UsedEnd());
}

void FillInverseTablesByFullSearch(ColorMap& map) {
  const EntryRange range{map.UsedBegin(), map.UsedEnd()};
  FullSearch(map, range, k555Grid, map.inverse555);
  FullSearch(map, range, k565Grid, map.inverse565);
}

InverseTableCheck CheckInverseTables(const PaletteTables& stored, int begin, int end) {
  InverseTableCheck check;
  CountDisagreements(stored, check);
  // The build searches the entries it quantised; a colour key it then gives an entry of
  // its own comes last, and only the key's two cells name it.
  const int last = end - 1;
  const bool keyLast = end > begin &&
                       std::equal(stored.colors[last], stored.colors[last] + 3, kColorKeyRgb) &&
                       stored.inverse555[kKey555] == last && stored.inverse565[kKey565] == last;
  auto built = std::make_unique<PaletteTables>();
  std::memcpy(built->colors, stored.colors, sizeof built->colors);
  FillInverseTables(*built, begin, keyLast ? last : end);
  if (keyLast) {
    built->inverse555[kKey555] = static_cast<std::uint8_t>(last);
    built->inverse565[kKey565] = static_cast<std::uint8_t>(last);
  }
  CountDepartures(stored.inverse555, built->inverse555, kInverse555Size, 555, check);
  CountDepartures(stored.inverse565, built->inverse565, kInverse565Size, 565, check);
  return check;
}

}  // namespace panomix
