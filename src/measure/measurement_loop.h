// The measurement loop: Start runs it inside its own click handler, yielding to pending events
// once per pass; Stop, the one-second tick (Timer1) and TakeReading belong with it.
#pragma once

#include <functional>
#include <optional>

#include <QObject>

#include "measure/reading_sampler.h"

class QTimer;

namespace kestrova {

class AppContext;
class MeasurementView;
class MeterPort;

class MeasurementLoop final : public QObject, public ReadingSampler {
  Q_OBJECT
 public:
  MeasurementLoop(AppContext& context, MeterPort& port, MeasurementView& view, QObject* parent);

  // Opens the port and measures until StopRequested; returns when the loop ends.
  void StartClicked();
  void StopClicked();
  void TimerTick();
  // Yields once to pending events, then samples LastRawReading into CurrentReading.
  void TakeReading() override;
  // The adapter vanished: stop as Stop does and show the port as not open.
  void StopOnDeviceLost();

  // The one-second tick (object name "Timer1"): shows the passes of the last second.
  QTimer& Timer1() const { return *timer1_; }

  // Called once a pass, after the conversion, with the smoothed count (empty when the sum was
  // out of range and the conversion was skipped).
  std::function<void(std::optional<float> smoothed)> onPass;

 private:
  AppContext& context_;
  MeterPort& port_;
  MeasurementView& view_;
  QTimer* timer1_ = nullptr;
  // Set when the device vanished; keeps "Not open" showing until the port is open again.
  bool deviceLost_ = false;
};

}  // namespace kestrova
