// The readout's units: conversions between dBm and power, and the text of each unit's digits.
#include "readout/readout_units.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace kestrova {

namespace {

// Turns a level in dBm into the text shown for it in any of the four units. A level goes through
// LevelText: dBm passes straight to FixedText, while the power units go by LevelInUnit to
// SignificantText, which chooses between fixed and exponent form. The user's separator is put in
// last, once the digits are settled. Nothing is kept between calls.
constexpr int kDbmDecimals = 2;
constexpr int kPowerDigits = 3;
constexpr double kFixedLowest = 1e-3;  // below it, a fixed form is mostly zeros
constexpr double kFixedHighest = 1e6;

std::string WithSeparator(std::string text, char decimalSeparator) {
  std::replace(text.begin(), text.end(), '.', decimalSeparator);
  return text;
}

// The cast matters: std::tolower is undefined for a negative char, which the bytes of "µ" can be.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string_view UnitName(ReadoutUnit unit) {
  switch (unit) {
    case ReadoutUnit::Milliwatt:
      return "mW";
    case ReadoutUnit::Microwatt:
      return "\u00b5W";
    case ReadoutUnit::Watt:
      return "W";
    case ReadoutUnit::Dbm:
      break;
  }
  return "dBm";
}

std::string_view UnitSettingText(ReadoutUnit unit) {
  return unit == ReadoutUnit::Microwatt ? "uW" : UnitName(unit);
}

std::optional<ReadoutUnit> UnitFromSettingText(std::string_view text) {
  for (ReadoutUnit unit : kReadoutUnits) {
    // Case is ignored for the stored form only, so "MW" reads as milliwatts; the shown name must
    // match byte for byte.
    if (SameText(text, UnitSettingText(unit)) || text == UnitName(unit)) return unit;
  }
  return std::nullopt;
}

double DbmToMilliwatts(double dbm) { return std::pow(10.0, dbm / 10.0); }

double MilliwattsToDbm(double milliwatts) { return 10.0 * std::log10(milliwatts); }

double LevelInUnit(double dbm, ReadoutUnit unit) {
  switch (unit) {
    case ReadoutUnit::Milliwatt:
      return DbmToMilliwatts(dbm);
    case ReadoutUnit::Microwatt:
      return DbmToMilliwatts(dbm) * 1e3;
    case ReadoutUnit::Watt:
      return DbmToMilliwatts(dbm) * 1e-3;
    case ReadoutUnit::Dbm:
      break;
  }
  return dbm;
}

std::string FixedText(double value, int decimals, char decimalSeparator) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string result = text;
  // "-0.00" says nothing a plain "0.00" does not.
  if (result.front() == '-' && result.find_first_not_of("-0.") == std::string::npos) {
    // With two decimals -0.004 prints as "-0.00" and loses its sign, while "-0.01" keeps it. The
    // search looks for '.', so it must run before the separator is swapped.
    result.erase(0, 1);
  }
  return WithSeparator(result, decimalSeparator);
}

std::string SignificantText(double value, int significant, char decimalSeparator) {
  if (!std::isfinite(value)) return "----";
  const double magnitude = std::fabs(value);
  // Zero has no logarithm to take an exponent from; with three digits it becomes "0.00".
  if (magnitude == 0.0) return FixedText(0.0, significant - 1, decimalSeparator);
  int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
  // Rounding may carry into the next power of ten (9.996 to 10.0): count the digits after it.
  const double scale = std::pow(10.0, significant - 1 - exponent);
  if (std::round(magnitude * scale) >= std::pow(10.0, significant)) ++exponent;
  // The rounded value picks the form: 0.0009996 rounds to 0.00100 and so stays fixed.
  const double rounded = std::round(magnitude * std::pow(10.0, significant - 1 - exponent)) /
                         std::pow(10.0, significant - 1 - exponent);
  if (rounded < kFixedLowest || rounded >= kFixedHighest) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*E", significant - 1, value);
    return WithSeparator(text, decimalSeparator);
  }
  // From 1000 up, three digits would ask for negative decimals; held at 0, 123456 shows in full.
  return FixedText(value, std::max(0, significant - 1 - exponent), decimalSeparator);
}

std::string LevelText(double dbm, ReadoutUnit unit, char decimalSeparator) {
  const std::string digits =
      unit == ReadoutUnit::Dbm
          ? FixedText(dbm, kDbmDecimals, decimalSeparator)
          : SignificantText(LevelInUnit(dbm, unit), kPowerDigits, decimalSeparator);
  return digits + " " + std::string(UnitName(unit));
}

std::string RelativeText(double db, char decimalSeparator) {
  std::string digits = FixedText(db, kDbmDecimals, decimalSeparator);
  // The sign follows the rounded digits: 0.004 gives "0.00" without a plus. Both separators are
  // skipped, as the user's is already in place.
  if (digits.front() != '-' && digits.find_first_not_of("0.,") != std::string::npos) {
    digits.insert(0, 1, '+');
  }
  return digits + " dB";
}

}  // namespace kestrova
