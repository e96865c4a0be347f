// The full calibration editor (object name "Form3"): the calibration file in a grid, cells
// filled from 32-sample averages, saved to or loaded from .cal files.
#pragma once

#include <string>

#include <QDialog>
#include <QString>

#include "calibration/averaging.h"
#include "calibration/calibration_tools.h"

class QGroupBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kestrova {

class AppContext;
class CalibrationGrid;

class FullCalibrationEditor final : public QDialog {
  Q_OBJECT
 public:
  // Builds the window and runs its Load: the grid from the file named by "LastOpened", the
  // serial port opened.
  FullCalibrationEditor(AppContext& context, const CalibrationTools& tools, QWidget* owner);
  ~FullCalibrationEditor() override;

  CalibrationGrid& Grid() const { return *grid_; }

  // Every way of closing comes here (Exit, the close box); the first one runs Unload.
  void done(int result) override;

  // Controls, by their names.
  QTableWidget* grdCalibrate = nullptr;
  QGroupBox* Frame2 = nullptr;
  QLabel* lblInstructions = nullptr;
  QPushButton* cmdCalibrate = nullptr;
  QGroupBox* Frame1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* lblFilename = nullptr;
  QPushButton* cmdSaveToDisk = nullptr;
  QPushButton* cmdLoadFile = nullptr;
  QPushButton* cmdOK = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  // Grows what needs more room than its place in twips gives it at this screen's fonts.
  void FitTexts();
  void Load();
  void Unload();
  void CalibrateClicked();
  void SaveToDiskClicked();
  void LoadFileClicked();

  enum class FileRead { Whole, Partly, Unread };
  // Reads `path` into rows 1..95, the rows past a short file emptied. Reports a file that
  // cannot be read in full; one that cannot be read at all leaves the grid unchanged.
  FileRead ReadFileIntoGrid(const std::string& path, bool loadButton);
  // The first cell whose text the file format cannot hold, reported; false when there is one.
  bool CellsFitTheFile();
  // What keeps `text` out of row `row` of a calibration file, in words for a message; empty
  // when the file holds it and reads it back.
  QString CellFault(int row, const QString& text) const;
  // A cell named for a message: "at -23.0 dBm, Range 2" or "in the Name row, Range 3".
  QString CellPlace(int row, int col) const;
  // Typing: a text the file could not hold is refused, and the user told why.
  bool AcceptTyped(int row, int col, const QString& typed);
  void ReportNameRowNotCalibrated();
  void ReportSaveError(int number, const char* description, int step);
  void SetButtonsEnabled(bool enabled);

  AppContext& context_;
  CalibrationTools tools_;
  CalibrationGrid* grid_ = nullptr;
  bool unloaded_ = false;
  bool sampling_ = false;
  CountArrival arrival_;
};

// Shows the editor modally, owned by `owner`; returns when it has closed.
void ShowFullCalibration(AppContext& context, const CalibrationTools& tools, QWidget* owner);

}  // namespace kestrova
