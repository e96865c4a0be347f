// The 32-sample average the calibration dialogs take from live readings, and whether the meter
// has sent anything to average since the dialog opened its port.
#pragma once

#include <chrono>
#include <optional>

namespace kestrova {

struct MeterState;
class Prompter;
class ReadingSampler;

inline constexpr int kCalibrationSamples = 32;

// Stops a running measurement loop, yields once, then sums 32 samples and returns their rounded
// average as a whole count (a half rounds up). Empty when the samples sum beyond the 32-bit
// range (counts above about 67 million, which no meter sends); the caller then keeps its value.
std::optional<float> AverageReadings(MeterState& state, ReadingSampler& sampler);

// Whether a count has arrived since a dialog opened the meter's port. Without one, an average
// holds only zeros or a count left from before, and must not become a calibration point.
class CountArrival {
 public:
  // Right after the port has been (re)opened: counts from now on are new.
  void PortOpened(const MeterState& state);
  bool CountSincePortOpened(const MeterState& state) const;

 private:
  // The parser stamps every count it accepts; another stamp than this one is a new count.
  std::chrono::steady_clock::time_point stampAtOpening_{};
};

// Tells the user that the average was not taken because the meter sent nothing.
void ReportNoReading(Prompter& prompter);

}  // namespace kestrova
