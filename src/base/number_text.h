// Number and text conventions: how Kestrova writes numbers as text and reads text as numbers.
// Pure functions; the locale-aware ones take the user's decimal separator as an argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// The three display patterns of the program.
enum class NumberPattern {
  Count,     // "###0": whole number, no separators
  Level,     // "#0.0": one decimal, at least one integer digit
  LevelDbm,  // "#0.0dBm": as Level, followed by "dBm"
};

// Decimal rounding of the exact value, halves away from zero; a value that rounds to zero has
// no minus sign ("0.0"). Never fails.
std::string ApplyNumberPattern(double value, NumberPattern pattern, char decimalSeparator = '.');

// Shortest text that gives the value to 7 significant digits ("2519", "2519.5", "-40").
// Magnitudes from 1E+07 and below 1E-05 take an exponent form such as "1.5E+07".
std::string SingleToText(float value, char decimalSeparator = '.');

// Decimal digits with a minus sign when negative; no blanks.
std::string IntegerToText(long long value);

// Strict reading: optional blanks, sign, digits with at most one separator, optional exponent,
// optional blanks; blanks are spaces only. Empty optional when the text is not a number or is
// too large for a float; a value too small for one reads as zero.
std::optional<float> TextToSingle(std::string_view text, char decimalSeparator = '.');

// The number by the rules of TextToSingle, read at full precision and rounded half to even;
// empty when outside the 16-bit signed range.
std::optional<std::int16_t> TextToInteger(std::string_view text, char decimalSeparator = '.');

// True when the whole text is a number by the rules of TextToSingle, judged against the range
// of a double rather than a float (the meter parser's test before it converts).
bool IsNumberText(std::string_view text, char decimalSeparator = '.');

// Lenient leading-number parse: blanks, tabs and line feeds are removed first, the period is the
// only separator, and 0 is returned when no digit starts the text.
double ScanNumber(std::string_view text);

// Nearest integer, halves to even; empty when the result does not fit.
std::optional<std::int16_t> RoundToInt16(double value);
std::optional<std::int32_t> RoundToInt32(double value);

// Rounded average of `count` samples whose sum is `sum`: RoundToInt32(sum + count / 2) divided
// by count in integer arithmetic, truncated toward zero. Empty when the rounding overflows.
std::optional<std::int32_t> RoundedAverage(double sum, int count);

}  // namespace kestrova
