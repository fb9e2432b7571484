/*
 * Quantises pixel colours into a palette. The AddPixels calls count pixels into a table of 5-bit
 * cells, each level stored one index up so that index 0 is a zero border, and they note whether
 * the colour key was met. MakeColorMap then runs ComputeMoments, CutBoxes and AssignColors in that
 * order. Cumulative tables let BoxWeight and BoxMoment sum any box in eight lookups; boxes are
 * split greedily by score, and each box becomes its mean colour. During cutting, map->count
 * doubles as the number of boxes; the finished map goes to the caller, and the histogram holds
 * none afterwards.
 */
#include "colormap/ColorHistogram.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "pixel/ColorKey.h"

namespace panomix {
namespace {

// Indices are the levels plus one, as Count stores them.
constexpr int kKeyCell[3] = {32, 1, 32};  // levels (31, 0, 31)

// Compares exact 8-bit values, so only the key colour itself sets keySeen, not other colours in
// its cell.
bool IsKey888(const std::uint8_t* p) {
  return p[0] == kColorKeyRgb[0] && p[1] == kColorKeyRgb[1] && p[2] == kColorKeyRgb[2];
}

// A byte of 5 gives level 0, raised to 1; 200 gives 25. In the NonBlack functions no channel
// therefore lands on level 0.
int LevelAtLeastOne(std::uint8_t value) {
  return std::max(1, value >> 3);
}

}  // namespace

ColorHistogram::ColorHistogram() : map(new ColorMap) {
  // Needed because the count, weight and moment arrays are not zeroed by their declarations.
  Clear();
}

ColorHistogram::ColorHistogram(const std::uint8_t colorTable[kColorTableSize], int colorCount)
    : map(new ColorMap(colorTable, colorCount)) {
  Clear();
}

ColorHistogram::ColorHistogram(std::FILE* riffPalette, int colorCount)
    : map(new ColorMap(riffPalette, colorCount)) {
  Clear();
}

ColorHistogram::~ColorHistogram() {
  // After MakeColorMap has handed the map over, `map` is null, so that map is not released here.
  if (map != nullptr) map->Release();
}

void ColorHistogram::Clear() {
  std::memset(counts, 0, sizeof counts);
  std::memset(weights, 0, sizeof weights);
  std::memset(moments, 0, sizeof moments);
  keySeen = 0;
}

std::int64_t ColorHistogram::AddPixels888(const std::uint8_t* pixels, std::int64_t count) {
  std::int64_t i = 0;
  // The key test costs a comparison per pixel only until the key is first met.
  for (; i < count && !keySeen; ++i) {
    const std::uint8_t* p = pixels + 3 * i;
    if (IsKey888(p)) keySeen = 1;
    Count(p[0] >> 3, p[1] >> 3, p[2] >> 3);
  }
  for (; i < count; ++i) {
    const std::uint8_t* p = pixels + 3 * i;
    Count(p[0] >> 3, p[1] >> 3, p[2] >> 3);
  }
  return count;
}

std::int64_t ColorHistogram::AddPixels555(const std::uint16_t* words, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint16_t w = words[i];
    // The key test compares the whole word, while the level masks ignore bit 15.
    if (!keySeen && w == kKey555) keySeen = 1;
    Count((w >> 10) & 31, (w >> 5) & 31, w & 31);
  }
  return count;
}

std::int64_t ColorHistogram::AddPixels888NonBlack(const std::uint8_t* pixels, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint8_t* p = pixels + 3 * i;
    // Pure black is skipped but still included in the returned count; no key test is made here.
    if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
    Count(LevelAtLeastOne(p[0]), LevelAtLeastOne(p[1]), LevelAtLeastOne(p[2]));
  }
  return count;
}

std::int64_t ColorHistogram::AddPixels565(const std::uint16_t* words, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint16_t w = words[i];
    Count(w >> 11, (w >> 6) & 31, w & 31);
  }
  return count;
}

void ColorHistogram::AddCounts(const ColorHistogram& other) {
  AddCounts(other, 1);
}

void ColorHistogram::AddCounts(const ColorHistogram& other, std::int64_t times) {
  auto* to = &counts[0][0][0];
  const auto* from = &other.counts[0][0][0];
  // Runs over the flattened table, border cells included (they stay zero); the key flag is merged,
  // never scaled by `times`.
  for (int i = 0; i < kHistogramSide * kHistogramSide * kHistogramSide; ++i)
    to[i] += from[i] * times;
  if (other.keySeen) keySeen = 1;
}

std::int32_t ColorHistogram::MapPixels888(const std::uint8_t* pixels, std::uint8_t* out,
                                          std::int32_t count) const {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* p = pixels + 3 * i;
    // The index is the 15-bit value red<<10 | green<<5 | blue; reading it needs `map` to be set.
    out[i] = map->inverse555[((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3)];
  }
  return count;
}

std::int32_t ColorHistogram::MapPixels888NonBlack(const std::uint8_t* pixels, std::uint8_t* out,
                                                  std::int32_t count) const {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* p = pixels + 3 * i;
    if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
      // Black goes to entry 0; other pixels use the raised levels that AddPixels888NonBlack
      // counted them with.
      out[i] = 0;
      continue;
    }
    out[i] = map->inverse555[(LevelAtLeastOne(p[0]) << 10) | (LevelAtLeastOne(p[1]) << 5) |
                             LevelAtLeastOne(p[2])];
  }
  return count;
}

ColorMap* ColorHistogram::MakeColorMap(std::int32_t colors, std::int32_t firstEntry,
                                       bool mergeSystemColors) {
  if (map == nullptr || map->count != 0) return nullptr;
  if (firstEntry < 0 || firstEntry >= kPaletteSize) return nullptr;
  // More than 256 asks for no boxes at all; otherwise the entries must end by entry 255.
  if (colors <= kMaxBoxes) colors = std::min(colors, kPaletteSize - firstEntry);
  if (keySeen) {
    // Emptying the key's cell keeps key pixels out of every box mean, and one box fewer leaves the
    // slot after the quantised entries free for the key.
    counts[kKeyCell[0]][kKeyCell[1]][kKeyCell[2]] = 0;
    colors -= 1;
  }
  map->first = firstEntry;
  // This order is required: boxes are measured through the cumulative tables, and colours are the
  // means of the finished boxes.
  ComputeMoments();
  CutBoxes(colors);
  AssignColors();

  if (mergeSystemColors) {
    PaletteEntry system[kSystemPaletteSize];
    GetSystemPaletteEntries(system);
    // Entries 0 to 9 and 246 to 255 take the system colours, replacing any quantised colour there,
    // and the map then claims the whole palette.
    for (int e : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
      for (int entry : {e, 246 + e}) {
        map->colors[entry][0] = system[entry].red;
        map->colors[entry][1] = system[entry].green;
        map->colors[entry][2] = system[entry].blue;
      }
    }
    map->first = 0;
    map->count = kPaletteSize;
  }

  // Built before the key entry is added, so the key's 555 and 565 slots set next override whatever
  // quantised entry those tables chose; the forward tables, built afterwards, include the key. For
  // example, first 10 with 200 quantised entries puts the key at entry 210.
  map->BuildInverseTables();
  const std::int64_t keyEntry = std::int64_t{map->first} + map->count;
  // With every entry taken (a merged map) the key keeps no entry of its own.
  if (keySeen && keyEntry >= 0 && keyEntry < kPaletteSize) {
    const int e = static_cast<int>(keyEntry);
    std::memcpy(map->colors[e], kColorKeyRgb, 3);
    map->inverse555[kKey555] = static_cast<std::uint8_t>(e);
    map->inverse565[kKey565] = static_cast<std::uint8_t>(e);
    map->count += 1;
  }
  map->BuildForwardTables();

  ColorMap* result = map;
  // A second call finds `map` null and returns null.
  map = nullptr;
  return result;
}

void ColorHistogram::ComputeMoments() {
  for (int r = 1; r < kHistogramSide; ++r) {
    for (int g = 1; g < kHistogramSide; ++g) {
      for (int b = 1; b < kHistogramSide; ++b) {
        const std::int64_t c = counts[r][g][b];
        // Inclusion-exclusion makes each weights cell the sum of counts over all cells with no
        // larger index on any axis; the loops start at 1 so that row 0 stays the zero prefix.
        // Moments weight counts by the index, which is one above the level, and AssignColors
        // subtracts that offset.
        weights[r][g][b] = weights[r][g - 1][b] + weights[r][g][b - 1] + c -
                           weights[r][g - 1][b - 1] + weights[r - 1][g][b] -
                           weights[r - 1][g][b - 1] - weights[r - 1][g - 1][b] +
                           weights[r - 1][g - 1][b - 1];
        const int index[3] = {r, g, b};
        for (int ch = 0; ch < 3; ++ch) {
          moments[r][g][b][ch] = static_cast<double>(std::int64_t{index[ch]} * c) +
                                 moments[r][g - 1][b][ch] + moments[r][g][b - 1][ch] -
                                 moments[r][g - 1][b - 1][ch] + moments[r - 1][g][b][ch] -
                                 moments[r - 1][g][b - 1][ch] - moments[r - 1][g - 1][b][ch] +
                                 moments[r - 1][g - 1][b - 1][ch];
        }
      }
    }
  }
}

std::int64_t ColorHistogram::BoxWeight(int r0, int r1, int g0, int g1, int b0, int b1) const {
  // Levels are inclusive, so the upper corner is index level+1 and index r0 lies just below the
  // box; levels 0..31 on every axis give weights[32][32][32], the total count.
  const int R = r1 + 1, G = g1 + 1, B = b1 + 1;
  return weights[R][G][B] - weights[R][G][b0] - weights[R][g0][B] + weights[R][g0][b0] -
         weights[r0][G][B] + weights[r0][g0][B] + weights[r0][G][b0] - weights[r0][g0][b0];
}

double ColorHistogram::BoxMoment(int ch, int r0, int r1, int g0, int g1, int b0, int b1) const {
  const int R = r1 + 1, G = g1 + 1, B = b1 + 1;
  return moments[R][G][B][ch] - moments[R][G][b0][ch] - moments[R][g0][B][ch] +
         moments[R][g0][b0][ch] - moments[r0][G][B][ch] + moments[r0][g0][B][ch] +
         moments[r0][G][b0][ch] - moments[r0][g0][b0][ch];
}

void ColorHistogram::SetBox(int index, double priority, int r0, int r1, int g0, int g1, int b0,
                            int b1) {
  boxes[index] = ColorBox{r0, r1, g0, g1, b0, b1, priority};
}

void ColorHistogram::AppendBox(double priority, int r0, int r1, int g0, int g1, int b0, int b1) {
  // The box count is map->count, which MakeColorMap requires to start at 0.
  SetBox(map->count, priority, r0, r1, g0, g1, b0, b1);
  map->count += 1;
}

void ColorHistogram::CutBoxes(std::int32_t colors) {
  if (colors > kMaxBoxes) return;
  // The whole cube starts with the largest priority, so it is split first.
  AppendBox(std::numeric_limits<double>::max(), 0, 31, 0, 31, 0, 31);
  while (map->count < colors) {
    double best = 0.0;
    int pick = -1;
    for (int i = 0; i < map->count; ++i) {
      // Only positive priorities are chosen, with the lowest index winning a tie; once no box has
      // one, fewer boxes than asked remain.
      if (boxes[i].priority > best) {
        best = boxes[i].priority;
        pick = i;
      }
    }
    if (pick < 0) return;
    SplitBox(pick);
  }
}

namespace {

int& LowerBound(ColorBox& box, int axis) {
  return axis == 0 ? box.r0 : axis == 1 ? box.g0 : box.b0;
}
int& UpperBound(ColorBox& box, int axis) {
  return axis == 0 ? box.r1 : axis == 1 ? box.g1 : box.b1;
}

}  // namespace

BoxCut ColorHistogram::BestCut(const ColorBox& box) const {
  const double W = BoxWeight(box.r0, box.r1, box.g0, box.g1, box.b0, box.b1);
  double T[3];
  for (int ch = 0; ch < 3; ++ch)
    T[ch] = BoxMoment(ch, box.r0, box.r1, box.g0, box.g1, box.b0, box.b1);

  BoxCut chosen;
  double bestScore = 0.0;
  // Green first, then red, then blue; along an axis, lower positions first. Each
  // candidate's lower part is the box with one upper bound lowered.
  for (int axis : {1, 0, 2}) {
    ColorBox part = box;
    const int lo = LowerBound(part, axis), hi = UpperBound(part, axis);
    // Cutting at c puts levels lo..c below and c+1..hi above; a box whose range along an axis has
    // no interior level gets no cut along it.
    for (int c = lo + 1; c <= hi - 1; ++c) {
      UpperBound(part, axis) = c;
      const double wL = BoxWeight(part.r0, part.r1, part.g0, part.g1, part.b0, part.b1);
      double L[3];
      for (int ch = 0; ch < 3; ++ch) {
        L[ch] = BoxMoment(ch, part.r0, part.r1, part.g0, part.g1, part.b0, part.b1);
      }
      const double eL = wL != 0.0 ? ((L[2] * L[2] + L[1] * L[1]) + L[0] * L[0]) / wL : 0.0;
      const double d0 = T[0] - L[0], d1 = T[1] - L[1], d2 = T[2] - L[2];
      const double eU = wL != W ? ((d0 * d0 + d2 * d2) + d1 * d1) / (W - wL) : 0.0;
      // Each part scores its squared moment sum over its weight, and the cut with the largest
      // total wins, the first in scan order on a tie; a cut that leaves either part empty scores 0
      // and is never taken.
      if (eL != 0.0 && eU != 0.0 && eU + eL > bestScore) {
        bestScore = eU + eL;
        chosen = BoxCut{axis, c, eL, eU};
      }
    }
  }
  return chosen;
}

void ColorHistogram::SplitBox(int k) {
  const ColorBox box = boxes[k];
  const BoxCut chosen = BestCut(box);
  if (chosen.axis < 0) {
    // A negative priority keeps CutBoxes from choosing this box again.
    SetBox(k, -box.priority, box.r0, box.r1, box.g0, box.g1, box.b0, box.b1);
    return;
  }
  ColorBox lower = box, upper = box;
  UpperBound(lower, chosen.axis) = chosen.at;
  LowerBound(upper, chosen.axis) = chosen.at + 1;
  SetBox(k, chosen.lower, lower.r0, lower.r1, lower.g0, lower.g1, lower.b0, lower.b1);
  AppendBox(chosen.upper, upper.r0, upper.r1, upper.g0, upper.g1, upper.b0, upper.b1);
}

void ColorHistogram::AssignColors() {
  map->count = std::min(map->count, kPaletteSize - map->first);
  for (int i = 0; i < map->count; ++i) {
    const ColorBox& box = boxes[i];
    const std::int64_t W = BoxWeight(box.r0, box.r1, box.g0, box.g1, box.b0, box.b1);
    std::uint8_t value[3] = {0, 0, 0};
    // A box without pixels has no mean; it keeps 0 and becomes (1, 1, 1) below.
    if (W != 0) {
      // With q = W/8, M/q is eight times the mean index, so mean index m (level m-1) gives
      // 8(m-1)+0.5, truncated: all weight at level 31 gives 248, and at level 0 gives 0.
      const double q = W / 8.0;
      for (int ch = 0; ch < 3; ++ch) {
        const double M = BoxMoment(ch, box.r0, box.r1, box.g0, box.g1, box.b0, box.b1);
        value[ch] = static_cast<std::uint8_t>(static_cast<std::int32_t>(M / q - 7.5) & 0xFF);
      }
    }
    // No quantised entry is pure black.
    if (value[0] == 0 && value[1] == 0 && value[2] == 0) value[0] = value[1] = value[2] = 1;
    std::memcpy(map->colors[map->first + i], value, 3);
  }

  if (map->count <= 0) return;
  // Ascending luminance. Entries of equal luminance keep their box order, so the same
  // histogram gives the same palette on every platform.
  std::vector<std::array<std::uint8_t, 3>> entries(static_cast<std::size_t>(map->count));
  std::memcpy(entries.data(), map->colors[map->first], entries.size() * 3);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return CompareLuminance(a.data(), b.data()) < 0;
  });
  std::memcpy(map->colors[map->first], entries.data(), entries.size() * 3);
}

int CompareLuminance(const std::uint8_t* a, const std::uint8_t* b) {
  // Pure red scores 76245 and pure green 149685, so red sorts first.
  const std::int32_t ya = LuminanceKey(a), yb = LuminanceKey(b);
  return ya < yb ? -1 : (ya > yb ? 1 : 0);
}

}  // namespace panomix
