// FormatReading: one smoothed count becomes a level by the chosen calibration plus the active
// range's offset, shown on the main window by "#0.0dBm" and published as "Reading" by "#0.0".
#pragma once

namespace kestrova {

class AppContext;
class MeasurementView;
class Publication;

void FormatReading(AppContext& context, MeasurementView& view, Publication& publication,
                   float reading);

}  // namespace kestrova
