// The active range and the calibration in use: ActivateRange, the range buttons (which also load
// that range's column of the calibration file) and the full-calibration check box.
#pragma once

namespace kestrova {

class AppContext;
class CalibrationFileLoads;

// What range selection needs of the main window.
class RangeView {
 public:
  virtual ~RangeView() = default;
  // Fills the button of `range` green and the other three with the button-face colour.
  virtual void ShowActiveRange(int range) = 0;
};

class RangeSelection final {
 public:
  RangeSelection(AppContext& context, RangeView& view, CalibrationFileLoads& calibrationFile);

  // Makes range r's quick line active (ActiveZero, CountsPerDb) and colours the range buttons.
  void ActivateRange(int range);
  // A range button: ActivateRange, then that range's column of the calibration file.
  void SelectRange(int range);
  // The check box's handler, on every change of its state: which calibration converts, stored.
  void ChooseCalibration(int checkBoxValue);

 private:
  AppContext& context_;
  RangeView& view_;
  CalibrationFileLoads& calibrationFile_;
};

}  // namespace kestrova
