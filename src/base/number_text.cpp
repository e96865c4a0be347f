// Number and text conventions: the display patterns, the settings store's number texts, the
// meter's number texts and the rounding of averages. No locale state: the separator is an argument.
#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

namespace kestrova {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Ties to even, independent of the floating-point environment's rounding mode. NaN stays NaN.
// Decided on the exact fraction rather than on std::round, which mingw-w64's runtime gets
// wrong just below a half (1 for 0.49999999999999994).
double RoundHalfEven(double value) {
  const double whole = std::trunc(value);
  const double fraction = std::fabs(value - whole);  // exact for every finite double
  if (fraction < 0.5) return whole;
  if (fraction > 0.5 || std::fmod(whole, 2.0) != 0.0) return whole + std::copysign(1.0, value);
  return whole;
}

// Result of checking a text against the strict number grammar.
struct NumberShape {
  bool valid = false;
  bool negative = false;
  std::size_t begin = 0;                           // first character after the sign
  std::size_t end = 0;                             // one past the last character of the exponent
  std::size_t separator = std::string_view::npos;  // position of the decimal separator, if any
  long long decimalExponent = 0;  // rough power of ten of the value; tells overflow from underflow
};

// Blanks, sign, digits with at most one separator and at least one digit, optional exponent,
// blanks. Only spaces count as blanks.
NumberShape CheckShape(std::string_view text, char decimalSeparator) {
  NumberShape shape;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    shape.negative = text[i] == '-';
    ++i;
  }
  shape.begin = i;
  long long integerDigits = 0;  // integer digits from the first non-zero one
  long long leadingFractionZeros = 0;
  bool seenNonZero = false;
  bool anyDigit = false;
  for (; i < n; ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      anyDigit = true;
      const bool inFraction = shape.separator != std::string_view::npos;
      if (!seenNonZero && c != '0') seenNonZero = true;
      if (!inFraction && seenNonZero) ++integerDigits;
      if (inFraction && !seenNonZero) ++leadingFractionZeros;
    } else if (c == decimalSeparator && shape.separator == std::string_view::npos) {
      shape.separator = i;
    } else {
      break;
    }
  }
  if (!anyDigit) return shape;
  long long exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool exponentNegative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      exponentNegative = text[i] == '-';
      ++i;
    }
    if (i >= n || !IsDigit(text[i])) return shape;
    for (; i < n && IsDigit(text[i]); ++i) {
      if (exponent < 1'000'000) exponent = exponent * 10 + (text[i] - '0');  // saturates
    }
    if (exponentNegative) exponent = -exponent;
  }
  shape.end = i;
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return shape;
  shape.valid = true;
  shape.decimalExponent =
      exponent + (integerDigits > 0 ? integerDigits - 1 : -(leadingFractionZeros + 1));
  return shape;
}

// Converts a checked number to T. Returns false on overflow; underflow gives a signed zero.
template <typename T>
bool ConvertShape(std::string_view text, const NumberShape& shape, char decimalSeparator,
                  T& result) {
  const std::string_view body = text.substr(shape.begin, shape.end - shape.begin);
  T magnitude{};
  std::from_chars_result parsed{};
  const char* start = body.data();
  char local[128];
  std::string heap;
  if (shape.separator != std::string_view::npos && decimalSeparator != '.') {
    // The library reads only the period: copy with the separator replaced. Meter and settings
    // numbers fit the stack buffer; longer texts take the heap.
    char* copy = local;
    if (body.size() > sizeof local) {
      heap.assign(body);
      copy = heap.data();
    } else {
      body.copy(local, body.size());
    }
    copy[shape.separator - shape.begin] = '.';
    start = copy;
  }
  parsed = std::from_chars(start, start + body.size(), magnitude);
  if (parsed.ec == std::errc::result_out_of_range) {
    if (shape.decimalExponent > 0) return false;
    magnitude = T{0};
  } else if (parsed.ec != std::errc{} || parsed.ptr != start + body.size()) {
    return false;  // not reached: the shape was checked
  }
  result = shape.negative ? -magnitude : magnitude;
  return true;
}

template <typename Int>
std::optional<Int> RoundToInt(double value) {
  const double rounded = RoundHalfEven(value);
  // Both limits are exact in a double; NaN fails both comparisons.
  if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<Int>::max()))) {
    return std::nullopt;
  }
  return static_cast<Int>(rounded);
}

}  // namespace

// Rounds by the exact binary value of the argument (a float widens to a double exactly), so
// 0.25 is a true half and goes to 0.3, while the double nearest 0.35 lies below the half and
// goes to 0.3. The whole part and the fraction are split exactly; the tenth digit is found
// with fma, whose single rounding keeps the sign of the exact difference fraction*10 - (k±0.5).
// A negative value that rounds to zero is written without its minus sign: "0.0", never "-0.0".
std::string ApplyNumberPattern(double value, NumberPattern pattern, char decimalSeparator) {
  const bool oneDecimal = pattern != NumberPattern::Count;
  const std::string_view suffix = pattern == NumberPattern::LevelDbm ? "dBm" : "";
  char buffer[400];  // 309 integer digits at most, plus sign, separator, tenth and suffix
  char* out = buffer;
  char* const limit = buffer + sizeof buffer;

  if (!std::isfinite(value)) {
    // Callers never pass these; give a readable text instead of failing.
    const std::string_view word = std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf");
    std::string text(word);
    text += suffix;
    return text;
  }

  const double magnitude = std::fabs(value);
  double whole = std::trunc(magnitude);
  const double fraction = magnitude - whole;  // exact
  int tenth = 0;
  if (!oneDecimal) {
    if (fraction >= 0.5) whole += 1.0;  // exact: a fraction exists only below 2^52
  } else {
    int k = static_cast<int>(fraction * 10.0 + 0.5);  // right or one off
    if (k > 0 && std::fma(fraction, 10.0, -(k - 0.5)) < 0.0) {
      --k;
    } else if (std::fma(fraction, 10.0, -(k + 0.5)) >= 0.0) {
      ++k;
    }
    if (k == 10) {
      whole += 1.0;
      k = 0;
    }
    tenth = k;
  }

  if (value < 0 && (whole != 0.0 || tenth != 0)) *out++ = '-';
  if (whole < 1e19) {
    out = std::to_chars(out, limit, static_cast<unsigned long long>(whole)).ptr;
  } else {
    // An integral double prints exactly with no fraction digits.
    out = std::to_chars(out, limit, whole, std::chars_format::fixed, 0).ptr;
  }
  if (oneDecimal) {
    *out++ = decimalSeparator;
    *out++ = static_cast<char>('0' + tenth);
  }
  for (const char c : suffix) *out++ = c;
  return std::string(buffer, out);
}

// Plain form for decimal exponents -5 to 6 (0.00001 up to 9999999); outside that, an exponent
// form that TextToSingle reads back: "1E+07", "-1.5E-08", the separator as given.
std::string SingleToText(float value, char decimalSeparator) {
  if (value == 0.0f) return "0";
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf");

  // "d.dddddde±XX": the exact value rounded to 7 significant digits.
  char scientific[32];
  const auto written = std::to_chars(scientific, scientific + sizeof scientific, value,
                                     std::chars_format::scientific, 6);
  const std::string_view sci(scientific, static_cast<std::size_t>(written.ptr - scientific));
  const bool negative = sci[0] == '-';
  const std::size_t first = negative ? 1 : 0;
  char digits[7];
  digits[0] = sci[first];
  for (int i = 1; i < 7; ++i) digits[i] = sci[first + 1 + static_cast<std::size_t>(i)];
  int digitCount = 7;
  while (digitCount > 1 && digits[digitCount - 1] == '0') --digitCount;
  const std::size_t ePos = sci.find('e');
  int exponent = 0;
  std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                  exponent);

  char buffer[32];
  char* out = buffer;
  if (negative) *out++ = '-';
  if (exponent >= -5 && exponent <= 6) {
    if (exponent < 0) {
      *out++ = '0';
      *out++ = decimalSeparator;
      for (int i = -1; i > exponent; --i) *out++ = '0';
      for (int i = 0; i < digitCount; ++i) *out++ = digits[i];
    } else {
      for (int i = 0; i <= exponent; ++i) *out++ = i < digitCount ? digits[i] : '0';
      if (digitCount > exponent + 1) {
        *out++ = decimalSeparator;
        for (int i = exponent + 1; i < digitCount; ++i) *out++ = digits[i];
      }
    }
  } else {
    *out++ = digits[0];
    if (digitCount > 1) {
      *out++ = decimalSeparator;
      for (int i = 1; i < digitCount; ++i) *out++ = digits[i];
    }
    *out++ = 'E';
    *out++ = exponent < 0 ? '-' : '+';
    const int absExponent = exponent < 0 ? -exponent : exponent;
    if (absExponent < 10) *out++ = '0';
    out = std::to_chars(out, buffer + sizeof buffer, absExponent).ptr;
  }
  return std::string(buffer, out);
}

std::string IntegerToText(long long value) {
  char buffer[24];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

// Values too small for a float read as a signed zero; only too large ones fail.
std::optional<float> TextToSingle(std::string_view text, char decimalSeparator) {
  const NumberShape shape = CheckShape(text, decimalSeparator);
  if (!shape.valid) return std::nullopt;
  float value = 0.0f;
  if (!ConvertShape(text, shape, decimalSeparator, value)) return std::nullopt;
  return value;
}

std::optional<std::int16_t> TextToInteger(std::string_view text, char decimalSeparator) {
  // Rounded as read: through a float first, 1.4999999999 would become 1.5 and round to 2.
  const NumberShape shape = CheckShape(text, decimalSeparator);
  if (!shape.valid) return std::nullopt;
  double value = 0.0;
  if (!ConvertShape(text, shape, decimalSeparator, value)) return std::nullopt;
  return RoundToInt16(value);
}

bool IsNumberText(std::string_view text, char decimalSeparator) {
  const NumberShape shape = CheckShape(text, decimalSeparator);
  if (!shape.valid) return false;
  double value = 0.0;
  return ConvertShape(text, shape, decimalSeparator, value);
}

// Reads ".5" as 0.5 and "5." as 5; an "E" not followed by digits ends the number before it.
// A value beyond a double's range gives an infinity, one too small a zero. No hexadecimal,
// octal or "D" exponents.
double ScanNumber(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n') kept += c;
  }
  std::size_t i = 0;
  const std::size_t n = kept.size();
  bool negative = false;
  if (i < n && (kept[i] == '+' || kept[i] == '-')) {
    negative = kept[i] == '-';
    ++i;
  }
  const std::size_t begin = i;
  bool anyDigit = false;
  bool seenPoint = false;
  for (; i < n; ++i) {
    if (IsDigit(kept[i])) {
      anyDigit = true;
    } else if (kept[i] == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return 0.0;
  if (i < n && (kept[i] == 'E' || kept[i] == 'e')) {
    std::size_t j = i + 1;
    if (j < n && (kept[j] == '+' || kept[j] == '-')) ++j;
    if (j < n && IsDigit(kept[j])) {
      while (j < n && IsDigit(kept[j])) ++j;
      i = j;
    }
  }
  double magnitude = 0.0;
  const auto parsed = std::from_chars(kept.data() + begin, kept.data() + i, magnitude);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Tell overflow from underflow by whether the number's digits or exponent make it large.
    const std::string_view number(kept.data() + begin, i - begin);
    const NumberShape shape = CheckShape(number, '.');
    magnitude = shape.decimalExponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -magnitude : magnitude;
}

std::optional<std::int16_t> RoundToInt16(double value) { return RoundToInt<std::int16_t>(value); }

std::optional<std::int32_t> RoundToInt32(double value) { return RoundToInt<std::int32_t>(value); }

// A count of zero or less has no average and gives the empty result too.
std::optional<std::int32_t> RoundedAverage(double sum, int count) {
  if (count <= 0) return std::nullopt;
  const std::optional<std::int32_t> rounded = RoundToInt32(sum + count / 2.0);
  if (!rounded) return std::nullopt;
  return *rounded / count;
}

}  // namespace kestrova
