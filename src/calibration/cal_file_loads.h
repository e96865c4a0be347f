// The calibration file's loads for the main window: the start-up load with its fall-backs, the
// column load of a range button, and the default file.
#pragma once

#include <array>
#include <string>

#include <QString>

#include "base/meter_state.h"

namespace kestrova {

class AppContext;

// What the loads show on the main window.
class CalibrationFileView {
 public:
  virtual ~CalibrationFileView() = default;
  // The captions of the four range buttons, from the file's first line.
  virtual void ShowRangeNames(const std::array<QString, kRangeCount>& names) = 0;
  // The path of the calibration file in use.
  virtual void ShowCalFileName(const QString& name) = 0;
};

// The file "LastOpened" names, written as this system's users read and type paths: with
// backslashes on Windows. A name stored with forward slashes names the same file.
std::string LastOpenedName(const AppContext& context);
// A path chosen in a file dialog, written the same way.
QString NativePathText(const QString& path);

class CalibrationFileLoads final {
 public:
  CalibrationFileLoads(AppContext& context, CalibrationFileView& view);

  // Writes Default.cal in the working folder and makes it the file in use. False when it could
  // not be written.
  bool CreateDefaultCalFile();
  // Reads the file named by "LastOpened" (range names and the start-up range's column),
  // reporting and falling back to, or creating, Default.cal. Always ends with a usable CalTable.
  void LoadStartupCalibration();
  // Reloads range r's column and the range names. On failure: one message naming the file, and
  // CalTable keeps the column loaded before. Returns whether the column was loaded.
  bool LoadCalColumn(int range);

 private:
  void ShowRangeNames(const std::array<std::string, kRangeCount>& names);
  void ShowFileName();
  void UseDefaultTableInMemory(const QString& why);

  AppContext& context_;
  CalibrationFileView& view_;
};

}  // namespace kestrova
