#include "foundation/Numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace panomix {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// from_chars takes a minus sign but not a plus; a plus is taken only before the number's
// first character, so that "+-5" stays refused.
std::string_view WithoutPlus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && (IsDigit(text[1]) || text[1] == '.')) {
    text.remove_prefix(1);
  }
  return text;
}

// What a from_chars result says about the whole text, before any range is applied.
NumberRefusal ReadRefusal(std::string_view text, const char* end, std::errc error) {
  if (end == text.data()) return NumberRefusal::kNotANumber;
  if (end != text.data() + text.size()) return NumberRefusal::kTrailingText;
  if (error == std::errc::result_out_of_range) return NumberRefusal::kOutOfRange;
  return error == std::errc() ? NumberRefusal::kNone : NumberRefusal::kNotANumber;
}

}  // namespace

const char* NumberRefusalText(NumberRefusal refusal) {
  switch (refusal) {
    case NumberRefusal::kNone:
      return "a number in range";
    case NumberRefusal::kEmpty:
      return "no number given";
    case NumberRefusal::kNotANumber:
      return "not a decimal number";
    case NumberRefusal::kTrailingText:
      return "more than a number";
    case NumberRefusal::kOutOfRange:
      return "out of range";
    case NumberRefusal::kNotFinite:
      return "not a finite number";
    case NumberRefusal::kNotAMultiple:
      return "not a multiple of the step";
  }
  return "not a number";
}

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
  if (step > 1 && read % step != 0) return NumberRefusal::kNotAMultiple;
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
  if (!std::isfinite(read)) return NumberRefusal::kNotFinite;
  if (!(read >= low && read <= high)) return NumberRefusal::kOutOfRange;
  value = read;
  return NumberRefusal::kNone;
}

}  // namespace panomix
