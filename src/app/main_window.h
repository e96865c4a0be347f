// The main window (object name "Form1"): the status light and text, the measurement controls,
// the range buttons and the menus. Its layout is fixed; handlers live with their subsystems.
#pragma once

#include <array>

#include <QMainWindow>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace kestrova {

class AppContext;
class MeasurementLoop;
class MeterInput;
class SerialLink;
class StatusLight;

class MainWindow final : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(AppContext& context);
  ~MainWindow() override;

  // The Load handler: restores the settings (InitialiseMeter), then sets the caption. Runs
  // while the window is still hidden, so any start-up message comes before it shows.
  void Load();
  // Shows the window centred on the screen.
  void ShowCentred();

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
  std::array<QPushButton*, 5> cmdRange{};  // cmdRange[1..4]; [0] unused
  QTimer* Timer1 = nullptr;

  QMenu* mnuFile = nullptr;
  QAction* mnuExit = nullptr;
  QMenu* mnuTools = nullptr;
  QAction* mnuCalibrate = nullptr;
  QAction* mnuFullCalibrate = nullptr;
  QMenu* mnuComPort = nullptr;
  std::array<QAction*, 17> mnuCOM{};  // mnuCOM[1..16]; [0] unused

  // The serial port control, the parser glue and the measurement loop of this window.
  SerialLink* MSComm1 = nullptr;
  MeterInput* meterInput = nullptr;
  MeasurementLoop* measurementLoop = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();

  AppContext& context_;
};

}  // namespace kestrova
