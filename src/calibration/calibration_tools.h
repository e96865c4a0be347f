// What the two calibration dialogs use of the rest of the program, handed to them when they are
// made: the meter's port, the live reading, the range selection and the main window's range
// captions.
#pragma once

#include <functional>

namespace kestrova {

class CalibrationFileView;
class MeterPort;
class ReadingSampler;

struct CalibrationTools {
  MeterPort& port;          // opened when a dialog loads, closed when it unloads
  ReadingSampler& sampler;  // the samples of the 32-sample averages
  // ActivateRange: the quick calibration's OK and Cancel make the start-up range active.
  std::function<void(int range)> activateRange;
  // The editor's load shows a new file's range names on the main window at once.
  CalibrationFileView& mainWindow;
};

}  // namespace kestrova
