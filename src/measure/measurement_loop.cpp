// The measurement loop: Start runs it inside its own click handler, yielding to pending events
// once per pass; Stop, the one-second tick and TakeReading belong with it.
#include "measure/measurement_loop.h"

#include <algorithm>

#include <QCoreApplication>
#include <QTimer>

#include "base/number_text.h"
#include "measure/delay.h"
#include "measure/format_reading.h"
#include "measure/measurement_view.h"
#include "measure/publication.h"
#include "measure/reading_conversion.h"
#include "meter/meter_port.h"
#include "ui/app_context.h"
#include "ui/qt_text.h"

namespace kestrova {

namespace {

constexpr int kTickMilliseconds = 1000;
constexpr double kSettleMilliseconds = 100.0;  // after the port opens, before the first pass
constexpr double kPassWaitMilliseconds = 5.0;

}  // namespace

MeasurementLoop::MeasurementLoop(AppContext& context, MeterPort& port, MeasurementView& view,
                                 Publication& publication, QObject* parent)
    : QObject(parent),
      context_(context),
      port_(port),
      view_(view),
      publication_(publication),
      timer1_(new QTimer(this)) {
  timer1_->setObjectName(QStringLiteral("Timer1"));
  timer1_->setInterval(kTickMilliseconds);
  // Passes per second means per second: a coarse timer may tick up to 5 % late or early.
  timer1_->setTimerType(Qt::PreciseTimer);
  connect(timer1_, &QTimer::timeout, this, &MeasurementLoop::TimerTick);
}

void MeasurementLoop::StartClicked() {
  MeterState& state = context_.state;

  port_.OpenMeterPort();
  if (!port_.PortOpen()) return;
  // No events are served here: what the meter sends meanwhile waits for the first yield.
  Delay(kSettleMilliseconds);
  state.StopRequested = false;
  // A nested Start leaves a running tick where it is.
  if (!timer1_->isActive()) timer1_->start();
  publication_.PublishActive(true);
  meterSilent_ = false;
  const std::chrono::steady_clock::time_point started = clock();
  ++running_;

  // Stop, the tick, the range buttons and a nested Start all run inside TakeReading's yield.
  do {
    publication_.RetryFailed();
    TakeReading();
    // A meter that went quiet (switched off, cable pulled at the meter) is not live: the
    // companion is told so, and no stale level goes out, until counts come again.
    const bool silent = MeterSilent(started);
    if (silent != meterSilent_) {
      meterSilent_ = silent;
      publication_.PublishActive(!silent);
    }
    if (silent) view_.ShowLinkStatus(LinkStatus::NoReading);
    PushHistory(state.ReadingHistory, state.CurrentReading);
    // A count of 0 here is TakeReading's "no reading": it never came from the meter.
    state.RealSamples =
        state.CurrentReading != 0.0f ? std::min(state.RealSamples + 1, kHistorySize) : 0;
    // Empty when the nine counts sum beyond 32 bits: that pass converts nothing and the loop
    // goes on, so the level comes back once the counts do.
    const std::optional<float> smoothed = SmoothedReading(state.ReadingHistory);
    view_.ShowCount(ToQString(
        ApplyNumberPattern(state.CurrentReading, NumberPattern::Count, context_.decimalSeparator)));
    if (smoothed && !silent) FormatReading(context_, view_, publication_, *smoothed);
    if (onPass) onPass(smoothed);
    ++state.ReadingsThisSecond;
    Delay(kPassWaitMilliseconds);
  } while (!state.StopRequested);

  --running_;
  publication_.PublishActive(false);
}

bool MeasurementLoop::MeterSilent(std::chrono::steady_clock::time_point since) const {
  const MeterState& state = context_.state;
  // No count at all is the first Start's own case: that pass ends the loop.
  if (state.LastRawReading == 0.0f) return false;
  const std::chrono::steady_clock::time_point lastHeard = std::max(state.LastCountTime, since);
  return clock() - lastHeard > kSilenceLimit;
}

void MeasurementLoop::StopClicked() {
  publication_.PublishActive(false);
  context_.state.StopRequested = true;
  timer1_->stop();
  if (port_.PortOpen()) port_.CloseMeterPort();
}

void MeasurementLoop::TimerTick() {
  MeterState& state = context_.state;
  view_.ShowPerSecond(ToQString(IntegerToText(state.ReadingsThisSecond)));
  state.ReadingsThisSecond = 0;
}

void MeasurementLoop::TakeReading() {
  // What waits at the port as the pass begins reaches the parser in this pass, however many
  // turns of the event loop the port takes to deliver it (on Windows, more than one).
  port_.MarkWaitingText();
  QCoreApplication::processEvents();
  port_.TakeMarkedText();
  MeterState& state = context_.state;
  state.CurrentReading = state.LastRawReading;

  if (deviceLost_) {
    // The lost device's "Not open" stays until something has opened the port again.
    if (!port_.PortOpen()) return;
    deviceLost_ = false;
  }
  if (state.LastRawReading != 0.0f) {
    view_.ShowLinkStatus(LinkStatus::Ok);
  } else {
    view_.ShowLinkStatus(LinkStatus::NoReading);
    state.StopRequested = true;
  }
}

void MeasurementLoop::StopOnDeviceLost() {
  deviceLost_ = true;
  StopClicked();
  view_.ShowLinkStatus(LinkStatus::NotOpen);
  if (Measuring()) emit LostWhileMeasuring();
}

}  // namespace kestrova
