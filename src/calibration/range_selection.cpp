// The active range and the calibration in use: ActivateRange, the range buttons and the
// full-calibration check box.
#include "calibration/range_selection.h"

#include "base/number_text.h"
#include "calibration/cal_file_loads.h"
#include "measure/reading_conversion.h"
#include "ui/app_context.h"

namespace kestrova {

RangeSelection::RangeSelection(AppContext& context, RangeView& view,
                               CalibrationFileLoads& calibrationFile)
    : context_(context), view_(view), calibrationFile_(calibrationFile) {}

void RangeSelection::ActivateRange(int range) {
  MeterState& state = context_.state;
  // FormatReading converts with these copies, so a change to the range's stored counts takes
  // effect only when the range is activated again.
  state.ActiveZero = state.ZeroReading[range];
  // Equal 0 dBm and -40 dBm counts leave no usable slope; the quick line then shows dashes and
  // publishes nothing.
  state.CountsPerDb = QuickLineSlope(state.ZeroReading[range], state.Minus40Reading[range]);
  state.ActiveRange = range;
  view_.ShowActiveRange(range);
}

void RangeSelection::SelectRange(int range) {
  ActivateRange(range);
  // ActivateRange sets only the quick line, so the file's column is loaded separately.
  calibrationFile_.LoadCalColumn(range);
}

void RangeSelection::ChooseCalibration(int checkBoxValue) {
  // Only 1 selects the full table; any other value converts by the quick line.
  context_.state.FullCalibration = checkBoxValue;
  context_.WriteSetting(setting::kFullCalibration, IntegerToText(checkBoxValue));
}

}  // namespace kestrova
