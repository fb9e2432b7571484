#pragma once

#include <cstdint>
#include <string_view>

// Numbers typed by a user, read one way everywhere: decimal, the whole text and nothing
// else, within a stated range, and never by the C library's locale (a desktop session may
// have set one whose decimal point is a comma). A value outside its range is refused, never
// wrapped or clamped.
namespace panomix {

// The largest whole number an int holds: a range that ends here has no limit of its own.
inline constexpr std::int64_t kNoUpperLimit = 2147483647;

enum class NumberRefusal {
  kNone,
  kEmpty,         // no text at all
  kNotANumber,    // it does not start as a decimal number: "abc", "0x10", " 5", "--5"
  kTrailingText,  // a number followed by more: "12abc", "1.5" for a whole number
  kOutOfRange,    // outside the range asked for, or beyond any number of its type
  kNotFinite,     // "inf" or "nan"
  kNotAMultiple,  // a whole number in range that is not a multiple of the step asked for
};

// `text` as a whole decimal number: an optional sign, then digits. Refused unless it lies
// within [low, high] and, for `step` above 1, is a multiple of `step`; `value` is set only
// when it is read.
NumberRefusal ParseInteger(std::string_view text, std::int64_t low, std::int64_t high,
                           std::int64_t& value, std::int64_t step = 1);

// `text` as a decimal number with an optional sign, fraction and exponent ("-22.5",
// "1e3"), finite and within [low, high]; `value` is set only when it is read.
NumberRefusal ParseReal(std::string_view text, double low, double high, double& value);

// A number written as an INI value, read as INI readers have always read one: the decimal
// number at the start of the text, whatever follows it. `refusal` is that of the whole
// text, so that a check can tell "12" from "12abc" and from "abc".
struct LeadingInteger {
  std::int32_t value = 0;  // 0 when the text starts with no number; saturated to the int range
  bool read = false;       // a number starts the text
  NumberRefusal refusal = NumberRefusal::kEmpty;
};
LeadingInteger ReadLeadingInteger(std::string_view text);

struct LeadingReal {
  double value = 0;   // 0 when no finite number starts the text
  bool read = false;  // a finite number starts the text
  NumberRefusal refusal = NumberRefusal::kEmpty;
};
LeadingReal ReadLeadingReal(std::string_view text);

}  // namespace panomix
