// Tests of the number and text conventions: display patterns, settings texts, meter texts and
// the rounding of averages, with the halves, range edges and comma separator that matter.
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace kestrova {
namespace {

// Pins down number formatting and parsing with tables of edge cases, one group of tests for each
// conversion. Display patterns round halves away from zero, while the conversions to integers
// round halves to even, so the two kinds of table must not be mixed up. Strict readers answer
// unusable text with an empty optional; ScanNumber instead takes what it can from the front and
// gives 0 when there is nothing. Results are compared exactly except in one read-back test, which
// allows for digits lost in the text.
struct PatternCase {
  double value;
  NumberPattern pattern;
  char separator;
  std::string_view expected;
};

TEST(ApplyNumberPattern, RoundsDecimallyWithHalvesAwayFromZero) {
  // Rounding follows the exact binary value. 0.25 is a true half and goes to 0.3, but 0.15 is
  // stored slightly below its half and goes to 0.1; multiplying it by 10 in double first would
  // give exactly 1.5, and so 0.2. A result with only zero digits loses its minus sign, and 1e20
  // does not fit a 64-bit integer, so the digits cannot come from one.
  const PatternCase cases[] = {
      {2519, NumberPattern::Count, '.', "2519"},
      {2518.5, NumberPattern::Count, '.', "2519"},
      {-2518.5, NumberPattern::Count, '.', "-2519"},
      {2518.4999999999995, NumberPattern::Count, '.', "2518"},
      {123456, NumberPattern::Count, '.', "123456"},
      {1e20, NumberPattern::Count, '.', "100000000000000000000"},
      {0.4, NumberPattern::Count, '.', "0"},
      {-0.4, NumberPattern::Count, '.', "0"},
      {-23.46, NumberPattern::Level, '.', "-23.5"},
      {-80, NumberPattern::Level, '.', "-80.0"},
      {13, NumberPattern::LevelDbm, '.', "13.0dBm"},
      {0.25, NumberPattern::Level, '.', "0.3"},
      {-0.25, NumberPattern::Level, '.', "-0.3"},
      {0.04, NumberPattern::Level, '.', "0.0"},
      {0.05, NumberPattern::Level, '.', "0.1"},
      {-0.26, NumberPattern::Level, '.', "-0.3"},
      {-0.04, NumberPattern::Level, '.', "0.0"},
      {-0.0, NumberPattern::LevelDbm, '.', "0.0dBm"},
      {9.96, NumberPattern::Level, '.', "10.0"},
      {-99.95, NumberPattern::Level, '.', "-100.0"},  // the double lies above the half
      {0.35, NumberPattern::Level, '.', "0.3"},       // the double lies below the half
      {0.45, NumberPattern::Level, '.', "0.5"},       // and this one above it
      {0.15, NumberPattern::Level, '.', "0.1"},
      {static_cast<double>(0.35f), NumberPattern::Level, '.', "0.3"},  // by exact value too
      {-23.46, NumberPattern::Level, ',', "-23,5"},
      {-40.04, NumberPattern::LevelDbm, ',', "-40,0dBm"},
      {std::ldexp(1.0, 60), NumberPattern::Level, '.', "1152921504606846976.0"},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " pattern " << static_cast<int>(c.pattern));
    EXPECT_EQ(ApplyNumberPattern(c.value, c.pattern, c.separator), c.expected);
  }
}

// The tenth digit must match rounding the exact product value*10, which a long double with a
// 64-bit mantissa holds exactly for a double below 2^53 in magnitude.
TEST(ApplyNumberPattern, TenthAgreesWithExactProduct) {
  // Where long double is no wider than double, the expected value would suffer the same rounding
  // as the code under test.
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no wide long double";
  // The fixed seed makes every run try the same values, so a failure can be repeated.
  std::mt19937_64 random(12345);
  std::uniform_int_distribution<int> tenths(-200000, 200000);
  for (int i = 0; i < 20000; ++i) {
    // Values near a half are the hard ones: nudge them by a few units in the last place.
    double value = (tenths(random) + 0.5) / 10.0;
    // Moves zero to four steps, each up or down at random, so that values on both sides of a half
    // turn up as well as the nearest double itself.
    for (int step = static_cast<int>(random() % 5); step > 0; --step) {
      value = std::nextafter(value, (random() & 1) ? 1e9 : -1e9);
    }
    const long double scaled = std::fabs(static_cast<long double>(value) * 10.0L);
    const long double below = std::floor(scaled);
    // Works on the magnitude, so rounding a half up here means away from zero. For -2.25 the
    // product is 22.5, the count becomes 23 and the text is "-2.3".
    const auto tenthsCount = static_cast<long long>(scaled - below >= 0.5L ? below + 1 : below);
    // A value just above -0.05 gives a count of 0 and must read "0.0" without a sign.
    const bool negative = value < 0 && tenthsCount != 0;
    const std::string expected = std::string(negative ? "-" : "") +
                                 std::to_string(tenthsCount / 10) + "." +
                                 std::to_string(tenthsCount % 10);
    // ASSERT ends the test at the first mismatch, which avoids up to 20,000 failure messages.
    ASSERT_EQ(ApplyNumberPattern(value, NumberPattern::Level), expected) << value;
  }
}

TEST(ApplyNumberPattern, NonFiniteDoesNotFail) {
  // Only the presence of some text is required for NaN and infinity; its wording is left open.
  EXPECT_FALSE(ApplyNumberPattern(std::nan(""), NumberPattern::Level).empty());
  EXPECT_FALSE(ApplyNumberPattern(-HUGE_VAL, NumberPattern::Count).empty());
}

TEST(SingleToText, WritesShortestSevenDigitText) {
  // The rows fix where the exponent form begins: 9999999 and 0.00001 are written plainly, 1e7 and
  // 1e-6 are not. Seven significant digits are kept, so 1234.5678 becomes "1234.568", and negative
  // zero is written as "0".
  const struct {
    float value;
    char separator;
    std::string_view expected;
  } cases[] = {
      {2519.0f, '.', "2519"},
      {2519.5f, '.', "2519.5"},
      {2519.5f, ',', "2519,5"},
      {0.5f, '.', "0.5"},
      {-40.0f, '.', "-40"},
      {1234567.0f, '.', "1234567"},
      {9999999.0f, '.', "9999999"},
      {0.0f, '.', "0"},
      {-0.0f, '.', "0"},
      {0.1f, '.', "0.1"},  // 0.100000001... rounds to 7 digits
      {1.0f / 3.0f, '.', "0.3333333"},
      {-0.00012345f, '.', "-0.00012345"},
      {0.00001f, '.', "0.00001"},
      {1e7f, '.', "1E+07"},
      {-1.5e7f, ',', "-1,5E+07"},
      {1e-6f, '.', "1E-06"},
      {1234.5678f, '.', "1234.568"},
      {std::numeric_limits<float>::max(), '.', "3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), '.', "1.401298E-45"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(SingleToText(c.value, c.separator), c.expected);
  }
}

TEST(SingleToText, ExponentFormReadsBack) {
  for (const float value : {1e7f, -2.5e12f, 3.25e-9f, std::numeric_limits<float>::max()}) {
    SCOPED_TRACE(value);
    const std::optional<float> back = TextToSingle(SingleToText(value, ','), ',');
    ASSERT_TRUE(back.has_value());
    // Seven digits do not always restore the same float. The largest one is written as
    // 3,402823E+38 and reads back slightly smaller, within the four units in the last place that
    // this check allows.
    EXPECT_FLOAT_EQ(*back, value);
  }
}

TEST(IntegerToText, WritesPlainDigits) {
  const struct {
    long long value;
    std::string_view expected;
  } cases[] = {{1, "1"}, {16, "16"}, {0, "0"}, {-32768, "-32768"}, {2147483647, "2147483647"}};
  for (const auto& c : cases) EXPECT_EQ(IntegerToText(c.value), c.expected);
}

// An empty `expected` means that the text must be refused, which differs from a text that reads as
// zero.
struct ReadCase {
  std::string_view text;
  char separator;
  std::optional<float> expected;
};

TEST(TextToSingle, ReadsStrictNumbersOnly) {
  // The two ends of the range are treated differently: "1E-50" is too small and becomes zero,
  // "1E39" is too large and is refused. Only spaces may surround the number, so a leading tab is
  // refused.
  const ReadCase cases[] = {
      {"2519", '.', 2519.0f},
      {" 666 ", '.', 666.0f},
      {"   -12.25  ", '.', -12.25f},
      {"1.5E3", '.', 1500.0f},
      {"1.5e+3", '.', 1500.0f},
      {"25e-1", '.', 2.5f},
      {"+7", '.', 7.0f},
      {".5", '.', 0.5f},
      {"5.", '.', 5.0f},
      {"2519,5", ',', 2519.5f},
      {"0.1", '.', 0.1f},
      {"3.4028235E38", '.', std::numeric_limits<float>::max()},
      {"1E-50", '.', 0.0f},  // too small for a float: zero, not a failure
      {"-1E-50", '.', -0.0f},
      {"0E99999", '.', 0.0f},
      {"", '.', std::nullopt},
      {"   ", '.', std::nullopt},
      {"abc", '.', std::nullopt},
      {"3abc", '.', std::nullopt},
      {"3 4", '.', std::nullopt},
      {"\t3", '.', std::nullopt},
      {"1.2.3", '.', std::nullopt},
      {".", '.', std::nullopt},
      {"-", '.', std::nullopt},
      {"+-3", '.', std::nullopt},
      {"1E", '.', std::nullopt},
      {"1E+", '.', std::nullopt},
      {"E5", '.', std::nullopt},
      {"2519.5", ',', std::nullopt},  // the period is not the separator here
      {"2519,5", '.', std::nullopt},
      {"1,000.5", '.', std::nullopt},
      {"0x10", '.', std::nullopt},
      {"inf", '.', std::nullopt},
      {"nan", '.', std::nullopt},
      {"1E39", '.', std::nullopt},
      {"-3.4028236E38", '.', std::nullopt},  // rounds beyond the largest float
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" with " << c.separator);
    const std::optional<float> value = TextToSingle(c.text, c.separator);
    // ASSERT stops the test on a mismatch, so both optionals hold a value when they are
    // dereferenced below.
    ASSERT_EQ(value.has_value(), c.expected.has_value());
    if (value) {
      EXPECT_EQ(*value, *c.expected);
      // Needed because -0.0f == 0.0f: without it, "-1E-50" could lose its sign unnoticed.
      EXPECT_EQ(std::signbit(*value), std::signbit(*c.expected));
    }
  }
}

TEST(TextToSingle, LongTextWithCommaSeparator) {
  // Text length must not matter. The first number exceeds 1 by far less than a float can show, and
  // the second has 300 leading zeros that add nothing to its size.
  std::string text = "1," + std::string(300, '0') + "1";
  EXPECT_EQ(TextToSingle(text, ','), 1.0f);
  text = std::string(300, '0') + "25,5";
  EXPECT_EQ(TextToSingle(text, ','), 25.5f);
}

TEST(IsNumberText, JudgesAgainstDoubleRange) {
  // "1E39" is a number here although TextToSingle refuses it, because the limit is that of a
  // double, near 1.8E308. "1E-400" counts as well: being too small is no failure.
  const struct {
    std::string_view text;
    bool expected;
  } cases[] = {
      {"1E39", true},   {"-1E308", true}, {"1E309", false}, {"1E-400", true},
      {" 12.5 ", true}, {"", false},      {"3abc", false},  {"12,5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsNumberText(c.text), c.expected);
  }
  EXPECT_TRUE(IsNumberText("12,5", ','));
  EXPECT_FALSE(IsNumberText("12.5", ','));
}

TEST(TextToInteger, RoundsHalfToEvenWithinInt16) {
  // The range is judged after rounding: 32767.5 goes to the even 32768 and is refused, while
  // -32768.5 goes to -32768 and fits. Reading through a float would break two rows, since
  // 32767.49999 would become 32767.5 and be refused, and 1.4999999999 would become 1.5 and give 2.
  const struct {
    std::string_view text;
    char separator;
    std::optional<std::int16_t> expected;
  } cases[] = {
      {"1", '.', 1},
      {"16", '.', 16},
      {" 2 ", '.', 2},
      {"2.5", '.', 2},
      {"3.5", '.', 4},
      {"-2.5", '.', -2},
      {"3,5", ',', 4},
      {"2.4", '.', 2},
      {"1.5E1", '.', 15},
      {"32767", '.', 32767},
      {"32767.4", '.', 32767},
      {"32767.49999", '.', 32767},  // rounded as read, not after a float's rounding
      {"1.4999999999", '.', 1},
      {"32767.5", '.', std::nullopt},  // to even: 32768
      {"32768", '.', std::nullopt},
      {"-32768", '.', -32768},
      {"-32768.5", '.', -32768},  // to even stays inside
      {"-32769", '.', std::nullopt},
      {"1E39", '.', std::nullopt},
      {"", '.', std::nullopt},
      {"3abc", '.', std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToInteger(c.text, c.separator), c.expected);
  }
}

TEST(ScanNumber, ReadsLeadingNumberLeniently) {
  // White space is skipped even between digits, so "1 6" is 16 and "\t1\n6 .5" is 16.5. Reading
  // stops at the first character that does not fit, and an exponent without digits is dropped, so
  // "2E+" is 2. Too large a number becomes infinity instead of a failure.
  const struct {
    std::string_view text;
    double expected;
  } cases[] = {
      {"3", 3},
      {" 3", 3},
      {"3abc", 3},
      {"1 6", 16},
      {"\t1\n6 .5", 16.5},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {".", 0},
      {"-2.5x", -2.5},
      {"+4", 4},
      {".5", 0.5},
      {"5.", 5},
      {"1.5E3", 1500},
      {"1.5e-1z", 0.15},
      {"2E", 2},
      {"2E+", 2},
      {"2Ex", 2},
      {"2519,5", 2519},  // the period only, whatever the locale
      {"1.2.3", 1.2},
      {"0x10", 0},
      {"12\r", 12},
      {"1E-400", 0},
      {"1E400", HUGE_VAL},
      {"-1E400", -HUGE_VAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    EXPECT_EQ(ScanNumber(c.text), c.expected);
  }
}

TEST(ScanNumber, ReadsWhatStrictReadingRejects) {
  // The same text goes to both readers, so that a change which made them agree would be noticed.
  EXPECT_FALSE(TextToSingle("3abc").has_value());
  EXPECT_EQ(ScanNumber("3abc"), 3.0);
}

TEST(RoundToInt, NearestWithHalvesToEven) {
  // Each width is checked against the rounded value: 2147483646.5 goes to the even 2147483646 and
  // fits 32 bits, 2147483647.5 goes to 2147483648 and does not. 0.49999999999999994 catches
  // rounding by adding 0.5, since that sum is already 1.0 in double.
  const struct {
    double value;
    std::optional<std::int32_t> expected32;
    std::optional<std::int16_t> expected16;
  } cases[] = {
      {17.5, 18, 18},
      {26.5, 26, 26},
      {-8.5, -8, -8},
      {4.4, 4, 4},
      {-4.6, -5, -5},
      {0.5, 0, 0},
      {-0.5, 0, 0},
      {0.49999999999999994, 0, 0},
      {-0.49999999999999994, 0, 0},
      {32767.0, 32767, 32767},
      {32767.5, 32768, std::nullopt},
      {-32768.5, -32768, -32768},
      {-32769.0, -32769, std::nullopt},
      {2147483646.5, 2147483646, std::nullopt},
      {2147483647.0, 2147483647, std::nullopt},
      {2147483647.5, std::nullopt, std::nullopt},
      {2147483648.0, std::nullopt, std::nullopt},
      {-2147483648.5, -2147483648, std::nullopt},
      {-2147483649.0, std::nullopt, std::nullopt},
      {std::nan(""), std::nullopt, std::nullopt},
      {HUGE_VAL, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // std::fixed prints the large values in full; the default form would show neighbours such as
    // 2147483647 and 2147483648 alike.
    SCOPED_TRACE(testing::Message() << std::fixed << c.value);
    EXPECT_EQ(RoundToInt32(c.value), c.expected32);
    EXPECT_EQ(RoundToInt16(c.value), c.expected16);
  }
}

TEST(RoundedAverage, RoundsSumThenTruncates) {
  // Half the count is added to the sum, the result is rounded with halves to even, and an integer
  // division follows. For 22 over 9 that is 26.5, then 26, then 2; rounding the half up to 27
  // would give 3. For 32016 over 32 it is 32032 / 32 = 1001, while 32015 stays at 1000. The
  // largest 32-bit sum has no room for the added half, and a count of 0 has no average, so both
  // give an empty result.
  const struct {
    double sum;
    int count;
    std::optional<std::int32_t> expected;
  } cases[] = {
      {13, 9, 2},
      {22, 9, 2},
      {9000, 9, 1000},
      {80000, 32, 2500},
      {32015, 32, 1000},
      {32016, 32, 1001},
      {-20, 9, -1},  // -15.5 -> -16, then toward zero
      {2147483647.0, 9, std::nullopt},
      {100, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sum << " / " << c.count);
    EXPECT_EQ(RoundedAverage(c.sum, c.count), c.expected);
  }
}

}  // namespace
}  // namespace kestrova
