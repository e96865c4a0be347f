// The 32-sample average the calibration dialogs take from live readings.
#pragma once

#include <optional>

namespace kestrova {

struct MeterState;
class ReadingSampler;

inline constexpr int kCalibrationSamples = 32;

// Stops a running measurement loop, yields once, then sums 32 samples and returns their rounded
// average as a whole count (a half rounds up). Empty when the samples sum beyond the 32-bit
// range (counts above about 67 million, which no meter sends); the caller then keeps its value.
std::optional<float> AverageReadings(MeterState& state, ReadingSampler& sampler);

}  // namespace kestrova
