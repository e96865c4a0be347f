// The readout window (object name "frmReadout"): the level in large digits in the chosen unit,
// the relative reading, the statistics since the last reset, the offset of the active range and
// the limits. Not modal; follows the readout monitor, painting at most ten times a second.
#pragma once

#include <chrono>
#include <functional>

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova {

class AppContext;
class ReadoutMonitor;

class ReadoutWindow final : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kRefreshInterval{100};

  // `rangeName` gives a range's name as the range buttons show it.
  ReadoutWindow(AppContext& context, ReadoutMonitor& monitor,
                std::function<QString(int range)> rangeName, QWidget* parent = nullptr);
  ~ReadoutWindow() override;

  // Shows what the monitor holds now. The pacing timer calls it; a test or a picture may too.
  void Refresh();
  int Refreshes() const { return refreshes_; }
  // Shows the stored offset of the active range, the limits, the beep and the unit; runs again
  // when the active range changes.
  void ShowSettings();

  QLabel* lblLevel = nullptr;
  QLabel* lblRelative = nullptr;  // "REL -3.50 dB" while a reference is set
  QLabel* lblReference = nullptr;
  QPushButton* cmdSetReference = nullptr;
  QPushButton* cmdClearReference = nullptr;
  QComboBox* cboUnit = nullptr;
  QLabel* lblLimit = nullptr;  // PASS, LOW, HIGH
  QLabel* lblMinimum = nullptr;
  QLabel* lblMaximum = nullptr;
  QLabel* lblMean = nullptr;
  QLabel* lblStdDev = nullptr;
  QLabel* lblCount = nullptr;
  QLabel* lblElapsed = nullptr;
  QPushButton* cmdReset = nullptr;
  QLabel* lblOffsetRange = nullptr;
  QLineEdit* txtOffset = nullptr;
  QLineEdit* txtLimitLow = nullptr;
  QLineEdit* txtLimitHigh = nullptr;
  QLineEdit* txtHysteresis = nullptr;
  QCheckBox* chkLimitBeep = nullptr;
  QPushButton* cmdLimitsOff = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildControls();
  void ConnectControls();
  void MonitorChanged();
  void ApplyOffset();
  void ApplyLimits();
  QString Level(double dbm) const;

  AppContext& context_;
  ReadoutMonitor& monitor_;
  std::function<QString(int)> rangeName_;
  QTimer refreshTimer_;
  int refreshes_ = 0;
};

}  // namespace kestrova
