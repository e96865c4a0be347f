// The 32-sample average the calibration dialogs take from live readings.
#pragma once

#include <optional>

namespace kestrova {

class AppContext;

inline constexpr int kCalibrationSamples = 32;

// Stops a running measurement loop, yields once, then sums 32 TakeReading samples and returns
// their rounded average as a whole count (a half rounds up). Empty when there is no average to
// give: the samples sum beyond the 32-bit range (counts above about 67 million, which no meter
// sends), or the main window went away while sampling. The caller then keeps its old value.
std::optional<float> AverageReadings(AppContext& context);

}  // namespace kestrova
