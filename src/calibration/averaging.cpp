// The 32-sample average the calibration dialogs take from live readings: every sample is one
// TakeReading, so the dialogs and the main window stay live while it runs.
#include "calibration/averaging.h"

#include <cstdint>

#include <QCoreApplication>

#include "base/meter_state.h"
#include "base/number_text.h"
#include "measure/reading_sampler.h"

namespace kestrova {

std::optional<float> AverageReadings(MeterState& state, ReadingSampler& sampler) {
  // A measurement loop running beneath the dialog ends at its next test of the flag.
  state.StopRequested = true;
  QCoreApplication::processEvents();

  float sum = 0.0f;  // summed in single precision, as the stored counts are
  for (int sample = 0; sample < kCalibrationSamples; ++sample) {
    sampler.TakeReading();
    sum += state.CurrentReading;
  }

  const std::optional<std::int32_t> average = RoundedAverage(sum, kCalibrationSamples);
  if (!average) return std::nullopt;
  return static_cast<float>(*average);
}

}  // namespace kestrova
