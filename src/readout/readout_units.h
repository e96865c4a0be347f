// The readout's units: a level in dBm as dBm, mW, µW or W, and the digits each is shown with.
// Pure functions, no Qt; the decimal separator is the user's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

enum class ReadoutUnit { Dbm, Milliwatt, Microwatt, Watt };

inline constexpr ReadoutUnit kReadoutUnits[] = {ReadoutUnit::Dbm, ReadoutUnit::Milliwatt,
                                                ReadoutUnit::Microwatt, ReadoutUnit::Watt};

// The unit's name as shown, UTF-8 ("dBm", "mW", "µW", "W").
std::string_view UnitName(ReadoutUnit unit);
// The unit as stored ("dBm", "mW", "uW", "W"); reading also takes the shown names, and any case.
std::string_view UnitSettingText(ReadoutUnit unit);
std::optional<ReadoutUnit> UnitFromSettingText(std::string_view text);

double DbmToMilliwatts(double dbm);
double MilliwattsToDbm(double milliwatts);
// The level in `unit`: dBm as it is, else the power.
double LevelInUnit(double dbm, ReadoutUnit unit);

// A value with `significant` significant digits, in fixed form while it lies from 0.001 up to
// a million, else with an exponent ("4.47E-06").
std::string SignificantText(double value, int significant, char decimalSeparator = '.');
// A value with `decimals` decimals; no minus sign on a value that rounds to zero.
std::string FixedText(double value, int decimals, char decimalSeparator = '.');

// A level in dBm as the readout shows it in `unit`, the unit's name after a blank: dBm with
// two decimals ("-23.50 dBm"), the power units with three significant digits ("4.47 µW").
std::string LevelText(double dbm, ReadoutUnit unit, char decimalSeparator = '.');
// A difference in dB with its sign ("+1.25 dB", "-3.50 dB", "0.00 dB").
std::string RelativeText(double db, char decimalSeparator = '.');

}  // namespace kestrova
