/*
 * Turns the per-face resolution text of a cube section into packed two-bit resolution codes and a
 * 16-bit tile mask, and builds the numbered section names. ParseFaceResolution first fills all 16
 * slots with kDefaultTileResolution, then lets ReadResolutionNumbers overwrite as many leading
 * slots as parse, and packs the result with PackResolutions and TileMaskOf. ReadWholeNumber reads
 * each number the way %d does. For example, "64, 0,256" puts code 1 in bits 0–1, code 0 in bits
 * 2–3 and code 3 in bits 4–5, and clears bit 1 of the mask.
 */
#include "pipeline/CubeSection.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "foundation/Text.h"

namespace panomix {
namespace {

std::uint32_t CodeOf(int resolution) {
  switch (resolution) {
    case 64:
      return 1;
    case 128:
      return 2;
    case 256:
      return 3;
    default:
      return 0;
  }
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads one whole number as scanf's %d does: white space, an optional sign, digits.
// Values beyond the int range saturate (they are not a supported size either way).
bool ReadWholeNumber(const std::string& text, std::size_t& pos, int& out) {
  // Leading white space is consumed even when no number follows, but `pos` only advances past it
  // in that case.
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
    ++pos;
  std::size_t p = pos;
  const bool negative = p < text.size() && text[p] == '-';
  if (p < text.size() && (text[p] == '-' || text[p] == '+')) ++p;
  if (p >= text.size() || !IsDigit(text[p])) return false;
  long long value = 0;
  for (; p < text.size() && IsDigit(text[p]); ++p) {
    // Digits stop adding once the value passes INT_MAX, so the long long never overflows however
    // many digits there are.
    if (value <= INT_MAX) value = value * 10 + (text[p] - '0');
  }
  if (value > INT_MAX) value = INT_MAX;
  // A saturated negative comes out as -INT_MAX.
  out = static_cast<int>(negative ? -value : value);
  pos = p;
  return true;
}

}  // namespace

std::uint32_t PackResolutions(const int numbers[16]) {
  std::uint32_t codes = 0;
  for (int k = 0; k < 16; ++k)
    codes |= CodeOf(numbers[k]) << (2 * k);
  return codes;
}

std::uint16_t TileMaskOf(const int numbers[16]) {
  std::uint16_t mask = 0;
  for (int k = 0; k < 16; ++k) {
    if (numbers[k] != 0) mask = static_cast<std::uint16_t>(mask | (1u << k));
  }
  return mask;
}

int ReadResolutionNumbers(const std::string& text, int numbers[16]) {
  std::size_t pos = 0;
  for (int k = 0; k < 16; ++k) {
    if (k > 0) {
      // Numbers after the first must follow a comma at once. White space is allowed before a
      // number but not before its comma, so "64 ,128" reads only one number.
      if (pos >= text.size() || text[pos] != ',') return k;
      ++pos;
    }
    if (!ReadWholeNumber(text, pos, numbers[k])) return k;
  }
  return 16;
}

bool TileSideReduces(int side, int resolution) {
  // Example: side 512 at resolution 128 goes 512, 256, 128 and matches. Side 384 goes 384, 192, 96
  // and stops short of 128, so it fails.
  while (side > resolution && side % 2 == 0)
    side /= 2;
  return side == resolution;
}

FaceResolution ParseFaceResolution(const std::string& text) {
  int numbers[16];
  for (int& n : numbers)
    n = kDefaultTileResolution;
  ReadResolutionNumbers(text, numbers);
  return FaceResolution{PackResolutions(numbers), TileMaskOf(numbers)};
}

std::string CubeSectionName(std::int32_t index) {
  char section[32];
  // The buffer fits "Cube_" plus any int32 and its sign. An index of INT32_MAX would overflow in
  // index + 1.
  std::snprintf(section, sizeof section, "Cube_%d", index + 1);
  return section;
}

}  // namespace panomix
