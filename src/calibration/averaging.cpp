// The 32-sample average the calibration dialogs take from live readings: every sample is one
// TakeReading, so the dialogs and the main window stay live while it runs. And whether the
// meter has sent anything to average since the dialog opened its port.
#include "calibration/averaging.h"

#include <cstdint>

#include <QCoreApplication>
#include <QString>

#include "base/meter_state.h"
#include "base/number_text.h"
#include "measure/reading_sampler.h"
#include "ui/prompter.h"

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

void CountArrival::PortOpened(const MeterState& state) { stampAtOpening_ = state.LastCountTime; }

bool CountArrival::CountSincePortOpened(const MeterState& state) const {
  return state.LastCountTime != stampAtOpening_;
}

void ReportNoReading(Prompter& prompter) {
  prompter.ShowMessage(
      QStringLiteral("No reading received - please check the power meter is turned on."),
      PromptButtons::Ok, PromptIcon::Exclamation);
}

}  // namespace kestrova
