// FormatReading: one smoothed count becomes a level by the chosen calibration, shown on the main
// window and published for the companion program.
#include "measure/format_reading.h"

#include <chrono>
#include <optional>

#include "base/number_text.h"
#include "measure/measurement_view.h"
#include "measure/publication.h"
#include "measure/reading_conversion.h"
#include "ui/app_context.h"
#include "ui/qt_text.h"

namespace kestrova {

void FormatReading(AppContext& context, MeasurementView& view, Publication& publication,
                   float reading) {
  const MeterState& state = context.state;
  std::optional<float> level;
  if (state.FullCalibration == 1) {
    level = FullTableLevel(reading, state.CalTable);
    if (!level) return;  // a count of 0 leaves the shown and published level as they were
  } else {
    level = QuickLineLevel(reading, state.ActiveZero, state.CountsPerDb);
    if (!level) {
      // No usable slope (equal 0 dBm and -40 dBm counts): say so, publish nothing.
      view.ShowLevel(QStringLiteral("----dBm"));
      return;
    }
  }
  // The attenuator or coupler before the sensor, by range. Skipped at 0 so that the level
  // stays the very float it always was.
  const float offset = state.ActiveRange >= 1 && state.ActiveRange <= kRangeCount
                           ? state.OffsetDb[state.ActiveRange]
                           : 0.0f;
  if (offset != 0.0f) *level += offset;
  view.ShowLevel(
      ToQString(ApplyNumberPattern(*level, NumberPattern::LevelDbm, context.decimalSeparator)));
  PublishedReading published;
  published.time = std::chrono::system_clock::now();
  published.rawCount = state.CurrentReading;
  published.levelDbm = *level;
  published.levelText = ApplyNumberPattern(*level, NumberPattern::Level, context.decimalSeparator);
  published.range = state.ActiveRange;
  published.fullCalibration = state.FullCalibration == 1;
  published.offsetDb = offset;
  published.real = state.RealSamples >= kHistorySize;
  publication.PublishReading(published);
}

}  // namespace kestrova
