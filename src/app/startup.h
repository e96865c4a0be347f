// Start-up and shut-down of the program: InitialiseMeter restores the settings before the main
// window shows; Unload ends the program however the main window is closed.
#pragma once

#include <functional>

namespace kestrova {

class AppContext;
class CalibrationFileLoads;
class ComPortMenu;
class MeasurementLoop;
class Publication;
class RangeSelection;

// The parts start-up restores, in the order it reaches them.
struct StartupSteps {
  Publication& publication;
  RangeSelection& ranges;
  ComPortMenu& comPortMenu;
  // Gives the full-calibration check box its state (0 clear, 1 ticked, 2 grey).
  std::function<void(int value)> restoreCalibrationChoice;
  CalibrationFileLoads& calibrationFile;
};

// AppName, "Active" = "N", the quick calibration, the start-up range, the port, the check box
// and the calibration file, in that order.
void InitialiseMeter(AppContext& context, const StartupSteps& steps);

// The main window's Unload: "Active" = "N", the Stop handler, a 500 ms wait, then the end of
// the program at once.
void UnloadMainWindow(Publication& publication, MeasurementLoop& loop, AppContext& context);

}  // namespace kestrova
