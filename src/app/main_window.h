// The main window (object name "Form1"): the status light and text, the measurement controls,
// the range buttons and the menus. Its layout is fixed; what it shows, the parts tell it through
// their small view interfaces, and what is clicked, the program's set-up connects to them.
#pragma once

#include <array>

#include <QMainWindow>

#include "calibration/cal_file_loads.h"
#include "calibration/range_selection.h"
#include "measure/measurement_view.h"
#include "meter/com_port_menu.h"
#include "ui/filled_button.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace kestrova {

class PaintPacer;
class StatusLight;

class MainWindow final : public QMainWindow,
                         public MeasurementView,
                         public RangeView,
                         public CalibrationFileView,
                         public ComPortMenuView {
  Q_OBJECT
 public:
  MainWindow();
  ~MainWindow() override;

  // The caption the Load handler gives the window once start-up has run.
  void ShowVersionCaption();
  // A note after the version in the caption ("offset +30.0 dB"); empty: none.
  void ShowOffsetNote(const QString& note);
  // Names the file being recorded in the caption, so that a recording left running is seen;
  // an empty name takes the note away.
  void ShowRecording(const QString& fileName);
  // Shows the window centred on the screen.
  void ShowCentred();
  // The state of the full-calibration check box: 0 clear, 1 ticked, 2 grey.
  int FullCalibrationValue() const;
  void SetFullCalibrationValue(int value);

  // MeasurementView
  void ShowLinkStatus(LinkStatus status) override;
  void ShowCount(const QString& text) override;
  void ShowPerSecond(const QString& text) override;
  void ShowLevel(const QString& text) override;
  // RangeView
  void ShowActiveRange(int range) override;
  // CalibrationFileView
  void ShowRangeNames(const std::array<QString, kRangeCount>& names) override;
  void ShowCalFileName(const QString& name) override;
  // ComPortMenuView
  void ShowTickedComPort(int item) override;
  void ShowComPortTip(int portNumber, const QString& tip) override;
  void ShowComPortCaption(int portNumber, const QString& caption) override;

  // Controls, by their names.
  StatusLight* shpOK = nullptr;
  QLabel* lblStatus = nullptr;
  QGroupBox* Frame3 = nullptr;
  QPushButton* cmdContinuous = nullptr;
  QPushButton* cmdStop = nullptr;
  QPushButton* cmdExit = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* lblContinuous = nullptr;
  QLabel* lblPerSecond = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* lblDBM = nullptr;
  QCheckBox* chkFullCalibration = nullptr;
  QLabel* lblFilename = nullptr;
  QGroupBox* Frame2 = nullptr;
  std::array<FilledButton*, kRangeCount + 1> cmdRange{};  // cmdRange[1..4]; [0] unused

  QMenu* mnuFile = nullptr;
  QAction* mnuExit = nullptr;
  QMenu* mnuTools = nullptr;
  QAction* mnuCalibrate = nullptr;
  QAction* mnuFullCalibrate = nullptr;
  QAction* mnuRecord = nullptr;  // ticked while recording
  QAction* mnuTrend = nullptr;
  QAction* mnuMqtt = nullptr;
  QAction* mnuMessageLog = nullptr;
  QAction* mnuReadout = nullptr;
  QMenu* mnuComPort = nullptr;
  std::array<QAction*, kPortCount + 1> mnuCOM{};  // mnuCOM[1..16]; [0] unused
  QMenu* mnuHelp = nullptr;
  QAction* mnuGuide = nullptr;
  QAction* mnuAbout = nullptr;

  PaintPacer* pacer = nullptr;  // holds the painting to the display's pace

 signals:
  // The window is closing, by any route; the program's Unload runs from here.
  void Closing();
  // A range became the active one (its button turned green), by whatever route.
  void ActiveRangeShown(int range);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  // The caption: the name (with the version once start-up has shown it) and the notes.
  void ShowCaption();

  QString offsetNote_;
  QString recordingFile_;
  bool versionShown_ = false;
};

}  // namespace kestrova
