// The quick calibration dialog (object name "Form2"): the 0 dBm and -40 dBm counts of every
// range from 32-sample averages, checked and stored on OK, reloaded on Cancel.
#include "calibration/quick_calibration_dialog.h"

#include <functional>
#include <optional>
#include <string>

#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

#include "base/number_text.h"
#include "meter/meter_port.h"
#include "settings/startup_settings.h"
#include "ui/app_context.h"
#include "ui/control_layout.h"
#include "ui/fixed_border.h"
#include "ui/qt_text.h"
#include "ui/twips.h"

namespace kestrova {

namespace {

constexpr float kStarterZero = 666.0f;
constexpr float kStarterMinus40 = 266.0f;

}  // namespace

QuickCalibrationDialog::QuickCalibrationDialog(AppContext& context, const CalibrationTools& tools,
                                               QWidget* owner)
    : QDialog(owner), context_(context), tools_(tools) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Quick Calibration"));
  // Fixed dialog border with a close box only. A dialog with an owner stays out of the task
  // bar, and Qt centres it on that owner when it is first shown.
  SetFixedSingleBorder(*this, Qt::Dialog);
  setFixedSize(TwipsToPixels(7545), TwipsToPixels(2025));
  BuildControls();
}

QuickCalibrationDialog::~QuickCalibrationDialog() {
  // Destroyed while still shown (its owner went first): the port it opened is closed.
  Unload();
}

void QuickCalibrationDialog::BuildControls() {
  Frame1 = PlaceControl(new QGroupBox(QStringLiteral("Calibration"), this), "Frame1",
                        {60, 30, 5985, 1485});
  // The first caption has no blank: that is how the dialog names Range 1.
  Label4 = MakeLabel(Frame1, "Label4", "Range1", {480, 270, 615, 255});
  Label5 = MakeLabel(Frame1, "Label5", "Range 2", {1890, 270, 615, 255});
  Label6 = MakeLabel(Frame1, "Label6", "Range 3", {3420, 270, 615, 255});
  Label1 = MakeLabel(Frame1, "Label1", "Range 4", {4920, 270, 615, 255});

  static constexpr int kButtonLefts[kRangeCount + 1] = {0, 180, 1650, 3150, 4620};
  // The four buttons of a kind share their access key: pressing it again moves on to the next
  // range's button, and Space clicks the one that has the focus.
  for (int r = 1; r <= kRangeCount; ++r) {
    const QByteArray zeroName = "cmdCal0dBRange" + QByteArray::number(r);
    const QByteArray minus40Name = "cmdCalMinus40dBRange" + QByteArray::number(r);
    cmdCal0dBRange[r] =
        MakeButton(Frame1, zeroName.constData(), "Cal &0dB", {kButtonLefts[r], 570, 1125, 315});
    cmdCalMinus40dBRange[r] = MakeButton(Frame1, minus40Name.constData(), "Cal -&40dB",
                                         {kButtonLefts[r], 1020, 1125, 315});
    float& zeroField = context_.state.ZeroReading[r];
    float& minus40Field = context_.state.Minus40Reading[r];
    connect(cmdCal0dBRange[r], &QPushButton::clicked, this,
            [this, &zeroField] { CalibrateInto(zeroField); });
    connect(cmdCalMinus40dBRange[r], &QPushButton::clicked, this,
            [this, &minus40Field] { CalibrateInto(minus40Field); });
  }

  cmdStarterValues = MakeButton(this, "cmdStarterValues", "&Reset to approximate starter values",
                                {240, 1650, 5685, 285});
  OKButton = MakeButton(this, "OKButton", "&OK", {6210, 120, 1215, 375});
  CancelButton = MakeButton(this, "CancelButton", "&Cancel", {6210, 600, 1215, 375});
  Label2 = MakeLabel(this, "Label2", "Reading", {6450, 1320, 915, 285});
  lblReading = MakeLabel(this, "lblReading", "", {6540, 1680, 795, 315});

  connect(cmdStarterValues, &QPushButton::clicked, this,
          &QuickCalibrationDialog::StarterValuesClicked);
  connect(OKButton, &QPushButton::clicked, this, &QuickCalibrationDialog::OkClicked);
  connect(CancelButton, &QPushButton::clicked, this, &QuickCalibrationDialog::CancelClicked);
}

void QuickCalibrationDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show is the window system restoring the dialog, not a new showing.
  if (!event->spontaneous()) Load();
}

void QuickCalibrationDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous()) Unload();
}

void QuickCalibrationDialog::Load() {
  if (loaded_) return;
  loaded_ = true;
  ++showing_;
  // The dialog opens all the same when the port does not: OpenMeterPort has said why.
  tools_.port.OpenMeterPort();
  arrival_.PortOpened(context_.state);
}

void QuickCalibrationDialog::Unload() {
  if (!loaded_) return;
  loaded_ = false;
  tools_.port.CloseMeterPort();
}

void QuickCalibrationDialog::CalibrateInto(float& field) {
  if (sampling_) return;
  // The yields of the average serve every event: the close box may close this dialog, and
  // the main window's closing may take it away altogether. Neither must be written to then.
  QPointer<QuickCalibrationDialog> self(this);
  QPointer<QWidget> focused = focusWidget();
  const int showing = showing_;
  sampling_ = true;
  SetButtonsEnabled(false);

  const std::optional<float> average = AverageReadings(context_.state, tools_.sampler);

  if (self == nullptr) return;
  sampling_ = false;
  SetButtonsEnabled(true);
  if (focused != nullptr) focused->setFocus();
  if (!loaded_ || showing_ != showing) return;
  // Nothing from the meter: the field keeps its count rather than a 0 that OK would then
  // refuse as a range whose points are out of order.
  if (!arrival_.CountSincePortOpened(context_.state)) {
    ReportNoReading(context_.prompter);
    return;
  }
  if (!average) return;
  field = *average;
  lblReading->setText(
      ToQString(ApplyNumberPattern(field, NumberPattern::Count, context_.decimalSeparator)));
}

void QuickCalibrationDialog::StarterValuesClicked() {
  MeterState& state = context_.state;
  for (int r = 1; r <= kRangeCount; ++r) {
    state.ZeroReading[r] = kStarterZero;
    state.Minus40Reading[r] = kStarterMinus40;
  }
}

void QuickCalibrationDialog::OkClicked() {
  if (sampling_) return;
  const MeterState& state = context_.state;
  for (int r = 1; r <= kRangeCount; ++r) {
    // Written as "not less" so that a count that is not a number fails as well.
    if (!(state.Minus40Reading[r] < state.ZeroReading[r])) {
      context_.prompter.ShowMessage(
          QStringLiteral("The Range%1 calibration for 0dBm is not greater than the -40dBm "
                         "setting.")
              .arg(r),
          PromptButtons::Ok, PromptIcon::None);
      return;
    }
  }
  // A store failure is reported in a message box, which serves events meanwhile: the main
  // window's closing may take this dialog away, so nothing of it is used after the report.
  const QPointer<QuickCalibrationDialog> self(this);
  AppContext& context = context_;
  const std::function<void(int)> activateRange = tools_.activateRange;
  if (!WriteQuickCalibration(context.store, {state.ZeroReading, state.Minus40Reading},
                             context.decimalSeparator)) {
    context.ReportStoreFailure();
  }
  // CalTable keeps the column of the range loaded last; only the quick line changes.
  activateRange(kStartupRange);
  if (self != nullptr) accept();
}

void QuickCalibrationDialog::CancelClicked() {
  if (sampling_) return;
  MeterState& state = context_.state;
  const QuickCalibrationPoints stored = ReadQuickCalibration(
      context_.store, context_.decimalSeparator, CancelQuickCalibrationDefaults());
  state.ZeroReading = stored.ZeroReading;
  state.Minus40Reading = stored.Minus40Reading;
  tools_.activateRange(kStartupRange);
  reject();
}

void QuickCalibrationDialog::SetButtonsEnabled(bool enabled) {
  for (QPushButton* button : findChildren<QPushButton*>()) button->setEnabled(enabled);
}

void ShowQuickCalibration(AppContext& context, const CalibrationTools& tools, QWidget* owner) {
  // Owned by `owner`, and gone when exec() returns: closing the main window during exec() may
  // take the dialog with it, and exec() copes with that.
  auto* dialog = new QuickCalibrationDialog(context, tools, owner);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->exec();
}

}  // namespace kestrova
