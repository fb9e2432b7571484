/*
 * Parses decimal integers and reals with std::from_chars and names any refusal as a NumberRefusal.
 * ParseInteger and ParseReal demand that the whole text be one number within a range.
 * ReadLeadingInteger and ReadLeadingReal also measure a number prefix by hand and read it. They
 * return both the whole-text verdict and the leading value, so a caller can take 42 from "42px"
 * while knowing the text was not clean.
 */
#include "foundation/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

namespace panomix {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// from_chars takes a minus sign but not a plus; a plus is taken only before the number's
// first character, so that "+-5" stays refused.
std::string_view WithoutPlus(std::string_view text) {
  // "+5" and "+.5" lose their plus. "+", "+-5" and "++5" keep it, and from_chars then refuses them
  // as not a number.
  if (text.size() > 1 && text[0] == '+' && (IsDigit(text[1]) || text[1] == '.')) {
    text.remove_prefix(1);
  }
  return text;
}

// What a from_chars result says about the whole text, before any range is applied.
NumberRefusal ReadRefusal(std::string_view text, const char* end, std::errc error) {
  // The order of tests matters. Nothing consumed means not a number, and a partial read counts as
  // trailing text even when its digits overflowed. Only a fully consumed text can come back out of
  // range.
  if (end == text.data()) return NumberRefusal::kNotANumber;
  if (end != text.data() + text.size()) return NumberRefusal::kTrailingText;
  if (error == std::errc::result_out_of_range) return NumberRefusal::kOutOfRange;
  return error == std::errc() ? NumberRefusal::kNone : NumberRefusal::kNotANumber;
}

}  // namespace

NumberRefusal ParseInteger(std::string_view text, std::int64_t low, std::int64_t high,
                           std::int64_t& value, std::int64_t step) {
  if (text.empty()) return NumberRefusal::kEmpty;
  const std::string_view digits = WithoutPlus(text);
  std::int64_t read = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), read);
  if (const NumberRefusal refusal = ReadRefusal(digits, end, error);
      refusal != NumberRefusal::kNone) {
    return refusal;
  }
  if (read < low || read > high) return NumberRefusal::kOutOfRange;
  // A step of 0 or 1 sets no multiple rule. With step 4, 12 passes and 10 is refused, but only
  // after the range check.
  if (step > 1 && read % step != 0) return NumberRefusal::kNotAMultiple;
  // Each refusal returns before this line, so value is written only on success.
  value = read;
  return NumberRefusal::kNone;
}

NumberRefusal ParseReal(std::string_view text, double low, double high, double& value) {
  if (text.empty()) return NumberRefusal::kEmpty;
  const std::string_view digits = WithoutPlus(text);
  double read = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), read,
                                            std::chars_format::general);
  if (const NumberRefusal refusal = ReadRefusal(digits, end, error);
      refusal != NumberRefusal::kNone) {
    return refusal;
  }
  // from_chars accepts "inf" and "nan". They are refused here with their own reason, before the
  // range test.
  if (!std::isfinite(read)) return NumberRefusal::kNotFinite;
  if (!(read >= low && read <= high)) return NumberRefusal::kOutOfRange;
  value = read;
  return NumberRefusal::kNone;
}

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The length of the sign and digits that start `text`.
std::size_t SkipSign(std::string_view text, std::size_t at) {
  return at < text.size() && (text[at] == '+' || text[at] == '-') ? at + 1 : at;
}

std::size_t SkipDigits(std::string_view text, std::size_t at) {
  while (at < text.size() && IsDigit(text[at]))
    ++at;
  return at;
}

std::size_t IntegerExtent(std::string_view text) {
  const std::size_t digits = SkipSign(text, 0);
  const std::size_t end = SkipDigits(text, digits);
  // A sign without digits is no number: "-x" measures 0, not 1.
  return end == digits ? 0 : end;
}

// The length of "[sign] digits [. digits] [e [sign] digits]" at the start of `text`, a
// fraction or exponent without digits left out.
std::size_t RealExtent(std::string_view text) {
  const std::size_t start = SkipSign(text, 0);
  std::size_t end = SkipDigits(text, start);
  std::size_t digits = end - start;
  if (end < text.size() && text[end] == '.') {
    const std::size_t after = SkipDigits(text, end + 1);
    const std::size_t fraction = after - (end + 1);
    // A dot with no digits after it stays outside. "5." measures 1, while ".5" measures 2 because
    // its fraction supplies the digits.
    if (fraction > 0) end = after;
    digits += fraction;
  }
  if (digits == 0) return 0;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    const std::size_t exponent = SkipSign(text, end + 1);
    const std::size_t after = SkipDigits(text, exponent);
    // An 'e' without exponent digits is left out, so "3e" and "3e+" measure 1. For "12.5e3x" the
    // trace gives 2 digits, then end 4 after the fraction, then 6 after the exponent.
    if (after > exponent) end = after;
  }
  return end;
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  return text;
}

}  // namespace

LeadingInteger ReadLeadingInteger(std::string_view text) {
  LeadingInteger result;
  constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
  std::int64_t whole = 0;
  result.refusal = ParseInteger(text, kLow, kHigh, whole);
  // Blanks before the number are not skipped here, so " 7" reads nothing.
  const std::string_view number = text.substr(0, IntegerExtent(text));
  if (number.empty()) return result;
  // read is set even when the whole text was refused: "42px" gives kTrailingText, read true and
  // value 42.
  result.read = true;
  std::int64_t value = 0;
  // Beyond the int range the value saturates, as it always has: no count or size that
  // large is meant, and the message names the limit.
  if (ParseInteger(number, std::numeric_limits<std::int64_t>::min(),
                   std::numeric_limits<std::int64_t>::max(), value) != NumberRefusal::kNone) {
    // The prefix is only a sign and digits, so the one possible failure is int64 overflow.
    // "-99999999999999999999" therefore becomes the int minimum.
    value = number.front() == '-' ? kLow : kHigh;
  }
  // Values between the int and int64 limits are clamped: "3000000000" gives 2147483647, with
  // refusal kOutOfRange.
  result.value = static_cast<std::int32_t>(std::clamp(value, kLow, kHigh));
  return result;
}

LeadingReal ReadLeadingReal(std::string_view text) {
  LeadingReal result;
  const double most = std::numeric_limits<double>::max();
  double whole = 0;
  // The range spans all finite doubles, so here only empty, malformed, trailing or infinite text
  // is refused.
  result.refusal = ParseReal(text, -most, most, whole);
  // Leading blanks are skipped for the prefix, though the whole-text verdict above counts them as
  // not a number.
  const std::string_view start = WithoutLeadingBlanks(text);
  const std::string_view number = start.substr(0, RealExtent(start));
  double value = 0;
  // The prefix can still fail: "1e999" overflows a double. In that case the function returns
  // without setting read or value.
  if (number.empty() || ParseReal(number, -most, most, value) != NumberRefusal::kNone) {
    return result;
  }
  result.read = true;
  result.value = value;
  return result;
}

}  // namespace panomix
