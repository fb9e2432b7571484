/*
 * Checks the number readers of foundation/Numbers.h against tables of texts and expected outcomes.
 * ParseInteger and ParseReal must take the whole text or return a NumberRefusal that says why, and
 * on a refusal they leave the output variable as it was. ReadLeadingInteger and ReadLeadingReal
 * take the number at the start of a text and report two things apart: whether a number was read,
 * and what refusal the whole text earns. The last test switches the C library's numeric locale to
 * one whose decimal point is a comma and checks that reading does not follow it; a guard restores
 * the locale afterwards.
 */
#include "foundation/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "support/TestSupport.h"

namespace panomix {
namespace {

// The exact int64 limits serve as range ends, so the limits themselves must be accepted and one
// step past either of them refused.
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

// The outcomes also show the order of checks. "4294967298" is even but still kOutOfRange, so the
// range is checked on the full 64-bit value before the step. "-1" against 0..100 is kOutOfRange
// rather than kNotANumber, so a leading minus is read as a sign. With low 2 and step 2, 300 is
// accepted and 301 is kNotAMultiple.
TEST(NumbersTest, WholeNumbersAreReadWholeAndInRangeOrRefused) {
  struct Case {
    const char* text;
    std::int64_t low, high, step;
    NumberRefusal refusal;
    std::int64_t value;
  };
  const Case cases[] = {
      {"42", 0, 100, 1, NumberRefusal::kNone, 42},
      {"+42", 0, 100, 1, NumberRefusal::kNone, 42},
      {"007", 0, 100, 1, NumberRefusal::kNone, 7},
      {"-7", -10, 10, 1, NumberRefusal::kNone, -7},
      {"300", 2, 32768, 2, NumberRefusal::kNone, 300},
      {"9223372036854775807", 0, kMax64, 1, NumberRefusal::kNone, kMax64},
      {"-9223372036854775808", kMin64, 0, 1, NumberRefusal::kNone, kMin64},
      {"", 0, 100, 1, NumberRefusal::kEmpty, 0},
      {"abc", 0, 100, 1, NumberRefusal::kNotANumber, 0},
      {" 5", 0, 100, 1, NumberRefusal::kNotANumber, 0},
      {"-", 0, 100, 1, NumberRefusal::kNotANumber, 0},
      {"+", 0, 100, 1, NumberRefusal::kNotANumber, 0},
      {"+-5", -10, 10, 1, NumberRefusal::kNotANumber, 0},
      {"--5", -10, 10, 1, NumberRefusal::kNotANumber, 0},
      {"5 ", 0, 100, 1, NumberRefusal::kTrailingText, 0},
      {"12abc", 0, 100, 1, NumberRefusal::kTrailingText, 0},
      {"0x10", 0, 100, 1, NumberRefusal::kTrailingText, 0},
      {"1.5", 0, 100, 1, NumberRefusal::kTrailingText, 0},
      {"1e3", 0, 10000, 1, NumberRefusal::kTrailingText, 0},
      {"101", 0, 100, 1, NumberRefusal::kOutOfRange, 0},
      {"-1", 0, 100, 1, NumberRefusal::kOutOfRange, 0},
      // Wider than 32 bits: 2^32 + 2 once came out as 2.
      {"4294967298", 2, 32768, 2, NumberRefusal::kOutOfRange, 0},
      {"9223372036854775808", 0, kMax64, 1, NumberRefusal::kOutOfRange, 0},
      {"-9223372036854775809", kMin64, 0, 1, NumberRefusal::kOutOfRange, 0},
      {"99999999999999999999999", 0, 100, 1, NumberRefusal::kOutOfRange, 0},
      {"301", 2, 32768, 2, NumberRefusal::kNotAMultiple, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // -12345 is a sentinel: the second expectation proves that a refused text writes nothing to
    // value.
    std::int64_t value = -12345;
    // The argument order is text, low, high, output, and then step.
    EXPECT_EQ(ParseInteger(c.text, c.low, c.high, value, c.step), c.refusal);
    EXPECT_EQ(value, c.refusal == NumberRefusal::kNone ? c.value : -12345);
  }
}

// INI values have always been read by the number at their start; the refusal of the
// whole text tells a check what else is there.
TEST(NumbersTest, LeadingNumbersReadAsINIValuesAlwaysHave) {
  // read says whether a number stood at the start; value is 32-bit, so it saturates at the int
  // limits instead of wrapping.
  struct Case {
    const char* text;
    bool read;
    std::int32_t value;
    NumberRefusal refusal;
  };
  // "0x10" reads 0 and then stops at the x, which is why the refusal is kTrailingText and not
  // kNotANumber.
  const Case cases[] = {
      {"12", true, 12, NumberRefusal::kNone},
      {"+12", true, 12, NumberRefusal::kNone},
      {"-5", true, -5, NumberRefusal::kNone},
      {"12abc", true, 12, NumberRefusal::kTrailingText},
      {"0x10", true, 0, NumberRefusal::kTrailingText},
      {"abc", false, 0, NumberRefusal::kNotANumber},
      {"+-5", false, 0, NumberRefusal::kNotANumber},
      {"", false, 0, NumberRefusal::kEmpty},
      // Beyond the int range the value saturates, so that a message can name the limit.
      {"99999999999", true, 2147483647, NumberRefusal::kOutOfRange},
      {"-99999999999999999999999", true, -2147483647 - 1, NumberRefusal::kOutOfRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LeadingInteger read = ReadLeadingInteger(c.text);
    EXPECT_EQ(read.read, c.read);
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(read.refusal, c.refusal);
  }
  struct RealCase {
    const char* text;
    bool read;
    double value;
    NumberRefusal refusal;
  };
  // "  2.5e1xyz" is read as 25, because the leading reader skips spaces, yet it is refused as
  // kNotANumber because a whole text may not start with a space. "1e" reads 1 because an exponent
  // with no digits is not part of the number. "1e39" is kNone, so only the double range limits a
  // leading real; "1e400" overflows it and is not read.
  const RealCase reals[] = {
      {"2.5", true, 2.5, NumberRefusal::kNone},
      {"  2.5e1xyz", true, 25, NumberRefusal::kNotANumber},
      {"+.5", true, 0.5, NumberRefusal::kNone},
      {"7.", true, 7, NumberRefusal::kNone},
      {"1e", true, 1, NumberRefusal::kTrailingText},
      {"-3.25E-2", true, -0.0325, NumberRefusal::kNone},
      {"1e39", true, 1e39, NumberRefusal::kNone},
      {"nan", false, 0, NumberRefusal::kNotFinite},
      {"inf", false, 0, NumberRefusal::kNotFinite},
      {"1e400", false, 0, NumberRefusal::kOutOfRange},
      {".", false, 0, NumberRefusal::kNotANumber},
  };
  for (const RealCase& c : reals) {
    SCOPED_TRACE(c.text);
    const LeadingReal read = ReadLeadingReal(c.text);
    EXPECT_EQ(read.read, c.read);
    // The comparison is exact, so each value must come out as the same double that the table's
    // literal gives.
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(read.refusal, c.refusal);
  }
}

// low and high are inclusive: -90 and +90 pass for -90..90, while 90.000001 fails. A finite value
// past the range (5e307) and an overflowing one (1e400) both give kOutOfRange. Hex floats are not
// read: "0x1p3" stops after the 0.
TEST(NumbersTest, RealNumbersAreFiniteAndInRangeOrRefused) {
  struct Case {
    const char* text;
    double low, high;
    NumberRefusal refusal;
    double value;
  };
  const Case cases[] = {
      {"22.5", -360, 360, NumberRefusal::kNone, 22.5},
      {"-90", -90, 90, NumberRefusal::kNone, -90},
      {"+90", -90, 90, NumberRefusal::kNone, 90},
      {".5", 0, 1, NumberRefusal::kNone, 0.5},
      {"5.", 0, 10, NumberRefusal::kNone, 5},
      {"1e2", 0, 170, NumberRefusal::kNone, 100},
      {"1E2", 0, 170, NumberRefusal::kNone, 100},
      {"", 0, 1, NumberRefusal::kEmpty, 0},
      {" 1", 0, 10, NumberRefusal::kNotANumber, 0},
      {"left", -360, 360, NumberRefusal::kNotANumber, 0},
      {"45,5", -90, 90, NumberRefusal::kTrailingText, 0},
      {"0x1p3", 0, 10, NumberRefusal::kTrailingText, 0},
      {"1e", 0, 10, NumberRefusal::kTrailingText, 0},
      {"nan", -360, 360, NumberRefusal::kNotFinite, 0},
      {"inf", -360, 360, NumberRefusal::kNotFinite, 0},
      {"-infinity", -360, 360, NumberRefusal::kNotFinite, 0},
      {"1e400", -360, 360, NumberRefusal::kOutOfRange, 0},
      {"5e307", -360, 360, NumberRefusal::kOutOfRange, 0},
      {"90.000001", -90, 90, NumberRefusal::kOutOfRange, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The same -12345 sentinel shows that a refusal leaves value untouched.
    double value = -12345;
    EXPECT_EQ(ParseReal(c.text, c.low, c.high, value), c.refusal);
    EXPECT_EQ(value, c.refusal == NumberRefusal::kNone ? c.value : -12345);
  }
}

// Restores the C library's numeric locale and LOCPATH.
class NumericLocaleGuard {
 public:
  // setlocale with nullptr queries the current LC_NUMERIC name without changing it. The name is
  // copied into a string because a later setlocale call may overwrite the returned text.
  NumericLocaleGuard() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {}
  // Puts back the saved locale and removes the LOCPATH that the test sets, so later tests look up
  // locales in the usual place.
  ~NumericLocaleGuard() {
    std::setlocale(LC_NUMERIC, saved_.c_str());
    ::unsetenv("LOCPATH");
  }

 private:
  std::string saved_;
};

// A desktop session's locale may write 22,5 for 22.5 (the dialog's toolkit sets the
// user's locale); a number is read the same whatever the locale says.
TEST(NumbersTest, TheLocaleDoesNotChangeHowNumbersRead) {
  // Constructed before anything changes the locale, so every way out of the test restores it,
  // including an ASSERT failure or the skip.
  NumericLocaleGuard guard;
  test::TempDir dir;
  // localedef builds a German ISO-8859-1 locale inside the temporary folder. Its output is
  // discarded, and if it fails the test is skipped rather than failed.
  const std::string command =
      "localedef -i de_DE -f ISO-8859-1 " + dir.Path() + "/de_DE.ISO-8859-1 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot make a de_DE locale";
  ::setenv("LOCPATH", dir.Path().c_str(), 1);
  // Finds the locale only through the LOCPATH set just above.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.ISO-8859-1"), nullptr);
  // Confirms that the locale really writes a comma; without that, the reads below would prove
  // nothing.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  double value = 0;
  EXPECT_EQ(ParseReal("22.5", -360, 360, value), NumberRefusal::kNone);
  EXPECT_EQ(value, 22.5);
  // The comma ends the number just as it does in the C locale, so "22,5" is refused as
  // kTrailingText.
  EXPECT_EQ(ParseReal("22,5", -360, 360, value), NumberRefusal::kTrailingText);
  std::int64_t whole = 0;
  // Here step is left to its default, and 1024 sits exactly at high.
  EXPECT_EQ(ParseInteger("1024", 1, 1024, whole), NumberRefusal::kNone);
  EXPECT_EQ(whole, 1024);
}

}  // namespace
}  // namespace panomix
