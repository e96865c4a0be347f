// The measurement loop: Start runs it inside its own click handler, yielding to pending events
// once per pass; Stop, the one-second tick and TakeReading belong with it.
#include "measure/measurement_loop.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/number_text.h"
#include "app/qt_text.h"
#include "app/status_light.h"
#include "measure/delay.h"
#include "measure/range_selection.h"
#include "measure/reading_conversion.h"
#include "meter/serial_link.h"

namespace kestrova {

MeasurementLoop::MeasurementLoop(AppContext& context, QObject* parent)
    : QObject(parent), context_(context) {
  MainWindow* window = context_.form1;
  connect(window->cmdContinuous, &QPushButton::clicked, this, &MeasurementLoop::StartClicked);
  connect(window->cmdStop, &QPushButton::clicked, this, &MeasurementLoop::StopClicked);
  connect(window->Timer1, &QTimer::timeout, this, &MeasurementLoop::TimerTick);
  connect(window->MSComm1, &SerialLink::DeviceLost, this, &MeasurementLoop::StopOnDeviceLost);
}

void MeasurementLoop::StartClicked() {
  MainWindow& window = *context_.form1;
  MeterState& state = context_.state;

  window.MSComm1->OpenMeterPort();
  if (!window.MSComm1->PortOpen()) return;
  // No events are served here: what the meter sends meanwhile waits for the first yield.
  Delay(100);
  state.StopRequested = false;
  // A nested Start leaves a running tick where it is.
  if (!window.Timer1->isActive()) window.Timer1->start();
  context_.Publish("Active", "Y");

  // Stop, the tick, the range buttons and a nested Start all run inside TakeReading's yield.
  do {
    TakeReading();
    PushHistory(state.ReadingHistory, state.CurrentReading);
    // Empty when the nine counts sum beyond 32 bits: that pass converts nothing and the loop
    // goes on, so the level comes back once the counts do.
    const std::optional<float> smoothed = SmoothedReading(state.ReadingHistory);
    window.lblContinuous->setText(ToQString(
        ApplyNumberPattern(state.CurrentReading, NumberPattern::Count, context_.decimalSeparator)));
    if (smoothed) FormatReading(context_, *smoothed);
    if (onPass) onPass(smoothed);
    ++state.ReadingsThisSecond;
    Delay(5);
  } while (!state.StopRequested);

  context_.Publish("Active", "N");
}

void MeasurementLoop::StopClicked() {
  context_.Publish("Active", "N");
  context_.state.StopRequested = true;
  MainWindow* window = context_.form1;
  if (window == nullptr) return;
  window->Timer1->stop();
  if (window->MSComm1->PortOpen()) window->MSComm1->CloseMeterPort();
}

void MeasurementLoop::TimerTick() {
  MeterState& state = context_.state;
  context_.form1->lblPerSecond->setText(ToQString(IntegerToText(state.ReadingsThisSecond)));
  state.ReadingsThisSecond = 0;
}

void MeasurementLoop::TakeReading() {
  QCoreApplication::processEvents();
  MeterState& state = context_.state;
  state.CurrentReading = state.LastRawReading;

  MainWindow& window = *context_.form1;
  if (deviceLost_) {
    // The lost device's "Not open" stays until something has opened the port again.
    if (!window.MSComm1->PortOpen()) return;
    deviceLost_ = false;
  }
  if (state.LastRawReading != 0.0f) {
    window.shpOK->SetFillColor(kGreen);
    window.lblStatus->setText(QStringLiteral("OK"));
  } else {
    window.shpOK->SetFillColor(kYellow);
    state.StopRequested = true;
    window.lblStatus->setText(
        QStringLiteral("No reading received - please check the power meter is turned on."));
  }
}

void MeasurementLoop::StopOnDeviceLost() {
  deviceLost_ = true;
  StopClicked();
  MainWindow& window = *context_.form1;
  window.shpOK->SetFillColor(kYellow);
  window.lblStatus->setText(QStringLiteral("Not open"));
}

}  // namespace kestrova
