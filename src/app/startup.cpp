// Start-up and shut-down of the program.
#include "app/startup.h"

#include "calibration/cal_file_loads.h"
#include "calibration/range_selection.h"
#include "measure/delay.h"
#include "measure/measurement_loop.h"
#include "measure/publication.h"
#include "meter/com_port_menu.h"
#include "settings/startup_settings.h"
#include "ui/app_context.h"

namespace kestrova {

namespace {

constexpr double kUnloadWaitMilliseconds = 500.0;
constexpr const char* kPortSettings = "38400,N,8,1";

}  // namespace

void InitialiseMeter(AppContext& context, const StartupSteps& steps) {
  MeterState& state = context.state;
  state.AppName = std::string(kProgramApplication);
  steps.publication.PublishActive(false);

  const StartupSettings settings = ReadStartupSettings(context.store, context.decimalSeparator);
  state.ZeroReading = settings.points.ZeroReading;
  state.Minus40Reading = settings.points.Minus40Reading;
  steps.ranges.ActivateRange(kStartupRange);

  state.CommPortNumber = settings.CommPortNumber;
  state.PortSettings = kPortSettings;
  steps.comPortMenu.CheckCommPortMenu();

  // Setting the state runs the check box's handler only when it changes, and that writes the
  // same value back; a state that is already right writes nothing.
  steps.restoreCalibrationChoice(settings.FullCalibration);

  steps.calibrationFile.LoadStartupCalibration();
}

void UnloadMainWindow(Publication& publication, MeasurementLoop& loop, AppContext& context) {
  publication.PublishActive(false);
  loop.StopClicked();
  Delay(kUnloadWaitMilliseconds);
  context.endProgram();
}

}  // namespace kestrova
