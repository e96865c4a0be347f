// The readout's entries in the settings store: the offsets of the four ranges, the relative
// reference, the unit and the limits. A stored text that is not a usable number reads as the
// entry's default; the numbers are text by the program's number rules. No Qt.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/meter_state.h"
#include "readout/limit_watch.h"
#include "readout/readout_units.h"
#include "settings/settings_store.h"

namespace kestrova {

inline constexpr double kOffsetLimitDb = 100.0;     // an offset lies within +-100 dB
inline constexpr double kHysteresisLimitDb = 20.0;  // a hysteresis within 0 to 20 dB
inline constexpr double kLimitLevelDbm = 200.0;     // a limit within +-200 dBm

// A number typed or stored for one of these entries, or empty when it is not a number within
// -bound to +bound (0 to bound when `nonNegative`).
std::optional<double> ReadoutNumber(std::string_view text, double bound, char decimalSeparator,
                                    bool nonNegative = false);
// A number as these entries store it: the shortest text that gives the float back.
std::string ReadoutNumberText(double value, char decimalSeparator);

PerRange ReadRangeOffsets(const SettingsStore& store, char decimalSeparator);
bool WriteRangeOffset(SettingsStore& store, int range, double offsetDb, char decimalSeparator);

// Empty when off (no entry, an empty one, or one that is not a level).
std::optional<double> ReadRelativeReference(const SettingsStore& store, char decimalSeparator);
bool WriteRelativeReference(SettingsStore& store, std::optional<double> dbm, char decimalSeparator);

ReadoutUnit ReadReadoutUnit(const SettingsStore& store);
bool WriteReadoutUnit(SettingsStore& store, ReadoutUnit unit);

// "LimitLow", "LimitHigh" and "LimitHysteresis".
LimitSettings ReadLimitSettings(const SettingsStore& store, char decimalSeparator);
bool WriteLimitSettings(SettingsStore& store, const LimitSettings& limits, char decimalSeparator);
bool ReadLimitBeep(const SettingsStore& store);
bool WriteLimitBeep(SettingsStore& store, bool on);

}  // namespace kestrova
