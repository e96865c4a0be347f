// The quick calibration dialog (object name "Form2"): the 0 dBm and -40 dBm counts of every
// range from 32-sample averages, checked and stored on OK, reloaded on Cancel.
#pragma once

#include <array>

#include <QDialog>

#include "base/meter_state.h"
#include "calibration/averaging.h"
#include "calibration/calibration_tools.h"

class QGroupBox;
class QHideEvent;
class QLabel;
class QPushButton;
class QShowEvent;

namespace kestrova {

class AppContext;

class QuickCalibrationDialog final : public QDialog {
  Q_OBJECT
 public:
  // `owner` is the main window it is centred on and modal to.
  QuickCalibrationDialog(AppContext& context, const CalibrationTools& tools, QWidget* owner);
  ~QuickCalibrationDialog() override;

  // True while a Cal button's 32-sample average is being taken.
  bool Sampling() const { return sampling_; }

  // Controls, by their names.
  QGroupBox* Frame1 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label1 = nullptr;
  std::array<QPushButton*, kRangeCount + 1> cmdCal0dBRange{};        // [1..4]; [0] unused
  std::array<QPushButton*, kRangeCount + 1> cmdCalMinus40dBRange{};  // [1..4]; [0] unused
  QPushButton* cmdStarterValues = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* lblReading = nullptr;

 protected:
  // Load opens the port as the dialog is shown; Unload closes it whenever the dialog is
  // hidden, which every way of closing (OK, Cancel, the close box, Esc) passes through.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildControls();
  void Load();
  void Unload();
  void CalibrateInto(float& field);
  void StarterValuesClicked();
  void OkClicked();
  void CancelClicked();
  void SetButtonsEnabled(bool enabled);

  AppContext& context_;
  CalibrationTools tools_;
  bool loaded_ = false;  // between Load and Unload of the current showing
  int showing_ = 0;      // counts the showings, so a sample knows its dialog was closed
  bool sampling_ = false;
  CountArrival arrival_;
};

// Shows the dialog modally over `owner`; returns when it has closed.
void ShowQuickCalibration(AppContext& context, const CalibrationTools& tools, QWidget* owner);

}  // namespace kestrova
