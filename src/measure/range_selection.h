// Range buttons, the full-calibration check box, and the conversion of each reading into the
// level shown in lblDBM and published as "Reading".
#pragma once

namespace kestrova {

class AppContext;

// Converts one reading, shows it and publishes it.
void FormatReading(AppContext& context, float reading);
// A range button: ActivateRange, then that range's column of the calibration file.
void SelectRange(AppContext& context, int range);
// Connects the range buttons and the check box.
void ConnectRangeSelection(AppContext& context);

}  // namespace kestrova
