// The 32-sample average the calibration dialogs take from live readings: every sample is one
// TakeReading, so the dialogs and the main window stay live while it runs.
#include "calibration/averaging.h"

#include <cstdint>

#include <QCoreApplication>

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/number_text.h"
#include "measure/measurement_loop.h"

namespace kestrova {

std::optional<float> AverageReadings(AppContext& context) {
  MeterState& state = context.state;
  // A measurement loop running beneath the dialog ends at its next test of the flag.
  state.StopRequested = true;
  QCoreApplication::processEvents();

  float sum = 0.0f;  // summed in single precision, as the stored counts are
  for (int sample = 0; sample < kCalibrationSamples; ++sample) {
    // Re-read each time: the yields serve every event, the main window's closing included.
    MainWindow* window = context.form1;
    if (window == nullptr || window->measurementLoop == nullptr) return std::nullopt;
    window->measurementLoop->TakeReading();
    sum += state.CurrentReading;
  }

  const std::optional<std::int32_t> average = RoundedAverage(sum, kCalibrationSamples);
  if (!average) return std::nullopt;
  return static_cast<float>(*average);
}

}  // namespace kestrova
