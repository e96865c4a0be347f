// Conversion of a count into dBm, by the quick two-point line or by the full calibration table,
// and the nine-pass smoothing of the measurement loop.
#pragma once

#include <optional>

#include "base/meter_state.h"

namespace kestrova {

// Slope of a range's quick line in counts per dB: (zero - minus40) / 40, as a float.
float QuickLineSlope(float zeroReading, float minus40Reading);

// Level by the full table. Empty for a count of exactly 0 (nothing is shown or published then)
// and for a level beyond the float's range.
std::optional<float> FullTableLevel(float reading, const CalTableArray& table);

// Level by the quick line. Empty for a zero slope or a level beyond the float's range.
std::optional<float> QuickLineLevel(float reading, float activeZero, float countsPerDb);

// Shifts the history by one and puts `current` at index 0.
void PushHistory(HistoryArray& history, float current);

// The rounded nine-pass average. Empty when the sum lies outside the 32-bit range.
std::optional<float> SmoothedReading(const HistoryArray& history);

}  // namespace kestrova
