#pragma once

#include <cstdint>
#include <cstdio>

#include "colormap/ColorMap.h"
#include "foundation/BaseObject.h"

namespace panomix {

// One box of the quantiser: an inclusive range of 5-bit levels per channel and the rank
// for the next split (not splittable once negative).
struct ColorBox {
  std::int32_t r0 = 0, r1 = 0;
  std::int32_t g0 = 0, g1 = 0;
  std::int32_t b0 = 0, b1 = 0;
  double priority = 0.0;
};

// Where a box is split: along `axis` (0 red, 1 green, 2 blue, -1 none) after level `at`,
// with the two parts' scores as their priorities.
struct BoxCut {
  int axis = -1;
  int at = 0;
  double lower = 0.0, upper = 0.0;
};

inline constexpr int kHistogramSide = 33;  // levels 0..31 at indices 1..32, index 0 a border
inline constexpr int kMaxBoxes = 256;

// Counts pixels in cells of 5 bits per channel and turns the counts into a colour map:
// box splitting over cumulative count and moment tables, then one mean colour per box.
class ColorHistogram : public BaseObject {
 public:
  // An empty map to be filled by MakeColorMap. `map` is null if it could not be made.
  ColorHistogram();
  // The map of these colours (complete, with its tables); for mapping pixels.
  ColorHistogram(const std::uint8_t colorTable[kColorTableSize], int colorCount);
  ColorHistogram(std::FILE* riffPalette, int colorCount);
  ~ColorHistogram() override;

  void Clear();

  // Counting: 3-byte pixels are red, green, blue; 16-bit words are 555 or 565.
  std::int64_t AddPixels888(const std::uint8_t* pixels, std::int64_t count);
  std::int64_t AddPixels555(const std::uint16_t* words, std::int64_t count);
  std::int64_t AddPixels888NonBlack(const std::uint8_t* pixels, std::int64_t count);
  std::int64_t AddPixels565(const std::uint16_t* words, std::int64_t count);

  // Adds the counts of another histogram (and whether it saw the colour key), as if its
  // pixels had been added here.
  void AddCounts(const ColorHistogram& other);
  // The same, `times` times over: for an image named more than once, counted once.
  void AddCounts(const ColorHistogram& other, std::int64_t times);

  // Mapping through the held map's inverse555 table.
  std::int32_t MapPixels888(const std::uint8_t* pixels, std::uint8_t* out,
                            std::int32_t count) const;
  std::int32_t MapPixels888NonBlack(const std::uint8_t* pixels, std::uint8_t* out,
                                    std::int32_t count) const;

  // The finished map of at most `colors` entries from `firstEntry` on, handed to the
  // caller (the histogram no longer holds it). A seen colour key gets an entry of its own
  // after the quantised ones. Null when there is no map, or when the map already has
  // entries (the histogram's boxes would not describe them).
  ColorMap* MakeColorMap(std::int32_t colors, std::int32_t firstEntry, bool mergeSystemColors);

  // The quantiser's steps, in the order MakeColorMap runs them.
  void ComputeMoments();
  std::int64_t BoxWeight(int r0, int r1, int g0, int g1, int b0, int b1) const;
  double BoxMoment(int channel, int r0, int r1, int g0, int g1, int b0, int b1) const;
  void CutBoxes(std::int32_t colors);
  void SplitBox(int index);
  BoxCut BestCut(const ColorBox& box) const;
  void AssignColors();
  void SetBox(int index, double priority, int r0, int r1, int g0, int g1, int b0, int b1);
  void AppendBox(double priority, int r0, int r1, int g0, int g1, int b0, int b1);

  ColorMap* map = nullptr;
  ColorBox boxes[kMaxBoxes];
  // 64-bit: sample sets of more than 2^31 pixels are common enough (dozens of 8192²
  // run-length images) that 32-bit counts and box sums would wrap.
  std::int64_t counts[kHistogramSide][kHistogramSide][kHistogramSide];
  std::int64_t weights[kHistogramSide][kHistogramSide][kHistogramSide];
  double moments[kHistogramSide][kHistogramSide][kHistogramSide][3];
  std::int32_t keySeen = 0;

 private:
  void Count(int red5, int green5, int blue5) { ++counts[red5 + 1][green5 + 1][blue5 + 1]; }
};

// The luminance order of two entries (3 bytes each): -1, 0 or +1.
int CompareLuminance(const std::uint8_t* a, const std::uint8_t* b);

// An exact luminance key, 299 red + 587 green + 114 blue: the order of CompareLuminance
// wherever luminances differ, and a strict weak order where it cannot be.
inline std::int32_t LuminanceKey(const std::uint8_t* entry) {
  return 299 * entry[0] + 587 * entry[1] + 114 * entry[2];
}

}  // namespace panomix
