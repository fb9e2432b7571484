#include "pipeline/CubeSection.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "foundation/Text.h"
#include "platform/Profile.h"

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
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
    ++pos;
  std::size_t p = pos;
  const bool negative = p < text.size() && text[p] == '-';
  if (p < text.size() && (text[p] == '-' || text[p] == '+')) ++p;
  if (p >= text.size() || !IsDigit(text[p])) return false;
  long long value = 0;
  for (; p < text.size() && IsDigit(text[p]); ++p) {
    if (value <= INT_MAX) value = value * 10 + (text[p] - '0');
  }
  if (value > INT_MAX) value = INT_MAX;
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
      if (pos >= text.size() || text[pos] != ',') return k;
      ++pos;
    }
    if (!ReadWholeNumber(text, pos, numbers[k])) return k;
  }
  return 16;
}

bool TileSideReduces(int side, int resolution) {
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

double ParseLeadingNumber(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
    ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // The extent of "digits [. digits] [e [sign] digits]"; from_chars reads it without
  // regard to the locale's decimal point.
  const std::size_t start = pos;
  std::size_t digits = 0;
  while (pos < text.size() && IsDigit(text[pos]))
    ++pos, ++digits;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && IsDigit(text[pos]))
      ++pos, ++digits;
  }
  if (digits == 0) return 0.0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t p = pos + 1;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    if (p < text.size() && IsDigit(text[p])) {
      while (p < text.size() && IsDigit(text[p]))
        ++p;
      pos = p;
    }
  }
  double value = 0.0;
  std::from_chars(text.data() + start, text.data() + pos, value, std::chars_format::general);
  return negative ? -value : value;
}

double ReadCubeNumber(const Profile& ini, const std::string& section, const std::string& key,
                      double defaultValue) {
  const std::string text = ini.GetString(section, key, "NONE");
  if (text == "NONE") return defaultValue;
  const double value = ParseLeadingNumber(text);
  // Camera values are stored as floats: one that does not fit would be stored as
  // infinity, so it is taken as the default, as text that is no number is.
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) return defaultValue;
  return value == 0.0 ? defaultValue : value;
}

std::string CubeSectionName(std::int32_t index) {
  char section[32];
  std::snprintf(section, sizeof section, "Cube_%d", index + 1);
  return section;
}

std::int32_t FirstMissingCubeSection(const Profile& ini, std::int32_t cubeCount) {
  std::unordered_set<std::string> present;
  for (std::string_view name : ini.SectionNames()) {
    std::string folded(name);
    for (char& c : folded)
      c = FoldAscii(c);
    present.insert(std::move(folded));
  }
  // Only the sections present can be found, so the search ends after at most one more.
  for (std::int32_t i = 0; i < cubeCount; ++i) {
    std::string name = CubeSectionName(i);
    for (char& c : name)
      c = FoldAscii(c);
    if (present.count(name) == 0) return i;
  }
  return -1;
}

}  // namespace panomix
