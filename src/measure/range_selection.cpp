// Range buttons, the full-calibration check box, and the conversion of each reading into the
// level shown in lblDBM and published as "Reading".
#include "measure/range_selection.h"

#include <optional>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "app/app_context.h"
#include "app/check_box_value.h"
#include "app/main_window.h"
#include "app/number_text.h"
#include "app/qt_text.h"
#include "app/startup.h"
#include "calibration/cal_file_loads.h"
#include "measure/reading_conversion.h"

namespace kestrova {

void FormatReading(AppContext& context, float reading) {
  MainWindow* window = context.form1;
  const MeterState& state = context.state;
  const bool fullTable = window != nullptr && CheckBoxValue(*window->chkFullCalibration) == 1;

  std::optional<float> level;
  if (fullTable) {
    level = FullTableLevel(reading, state.CalTable);
    if (!level) return;  // a count of 0 leaves the shown and published level as they were
  } else {
    level = QuickLineLevel(reading, state.ActiveZero, state.CountsPerDb);
    if (!level) {
      // No usable slope (equal 0 dBm and -40 dBm counts): say so, publish nothing.
      if (window != nullptr) window->lblDBM->setText(QStringLiteral("----dBm"));
      return;
    }
  }
  if (window != nullptr) {
    window->lblDBM->setText(
        ToQString(ApplyNumberPattern(*level, NumberPattern::LevelDbm, context.decimalSeparator)));
  }
  context.Publish("Reading",
                  ApplyNumberPattern(*level, NumberPattern::Level, context.decimalSeparator));
}

void SelectRange(AppContext& context, int range) {
  ActivateRange(context, range);
  LoadCalColumn(context, range);
}

void ConnectRangeSelection(AppContext& context) {
  MainWindow* window = context.form1;
  for (int r = 1; r <= kRangeCount; ++r) {
    QObject::connect(window->cmdRange[r], &QPushButton::clicked, window,
                     [&context, r] { SelectRange(context, r); });
  }
  // Runs on every change of the state, by a click or by start-up's restore, and stores it.
  QObject::connect(window->chkFullCalibration, &QCheckBox::stateChanged, window, [&context] {
    context.WriteSetting("FullCalibration",
                         IntegerToText(CheckBoxValue(*context.form1->chkFullCalibration)));
  });
}

}  // namespace kestrova
