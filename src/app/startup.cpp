// Start-up and shut-down of the program, and the active range's quick line.
#include "app/startup.h"

#include <QApplication>
#include <QPalette>
#include <QPushButton>

#include "app/app_context.h"
#include "app/check_box_value.h"
#include "app/main_window.h"
#include "app/startup_settings.h"
#include "app/status_light.h"
#include "calibration/cal_file_loads.h"
#include "measure/delay.h"
#include "measure/measurement_loop.h"
#include "measure/reading_conversion.h"
#include "meter/com_port_menu.h"

namespace kestrova {

namespace {

void SetButtonFill(QPushButton& button, const QColor& colour) {
  QPalette palette = button.palette();
  palette.setColor(QPalette::Button, colour);
  button.setPalette(palette);
}

}  // namespace

void InitialiseMeter(AppContext& context) {
  MeterState& state = context.state;
  state.AppName = "Kestrova";
  context.Publish("Active", "N");

  const StartupSettings settings =
      ReadStartupSettings(context.store, state.AppName, context.decimalSeparator);
  state.ZeroReading = settings.ZeroReading;
  state.Minus40Reading = settings.Minus40Reading;
  ActivateRange(context, 2);

  state.CommPortNumber = settings.CommPortNumber;
  state.PortSettings = "38400,N,8,1";
  CheckCommPortMenu(context);

  // Setting the state runs the check box's click handler only when it changes, and that
  // writes the same value back; a state that is already right writes nothing.
  if (context.form1 != nullptr) {
    SetCheckBoxValue(*context.form1->chkFullCalibration, settings.FullCalibration);
  }

  LoadStartupCalibration(context);
}

void ActivateRange(AppContext& context, int range) {
  MeterState& state = context.state;
  state.ActiveZero = state.ZeroReading[range];
  state.CountsPerDb = QuickLineSlope(state.ZeroReading[range], state.Minus40Reading[range]);
  state.ActiveRange = range;
  if (context.form1 == nullptr) return;
  const QColor buttonFace = QApplication::palette().color(QPalette::Button);
  for (int r = 1; r <= kRangeCount; ++r) {
    SetButtonFill(*context.form1->cmdRange[r], r == range ? kGreen : buttonFace);
  }
}

void UnloadMainWindow(AppContext& context) {
  context.Publish("Active", "N");
  if (context.form1 != nullptr && context.form1->measurementLoop != nullptr) {
    context.form1->measurementLoop->StopClicked();
  }
  Delay(500);
  context.endProgram();
}

}  // namespace kestrova
