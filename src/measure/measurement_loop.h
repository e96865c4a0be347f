// The measurement loop: Start runs it inside its own click handler, yielding to pending events
// once per pass; Stop, the one-second tick and TakeReading belong with it.
#pragma once

#include <functional>
#include <optional>

#include <QObject>

namespace kestrova {

class AppContext;

class MeasurementLoop final : public QObject {
  Q_OBJECT
 public:
  // Connects Start, Stop, Timer1 and the serial link of context.form1, which must exist.
  MeasurementLoop(AppContext& context, QObject* parent);

  // Opens the port and measures until StopRequested; returns when the loop ends.
  void StartClicked();
  void StopClicked();
  void TimerTick();
  // Yields once to pending events, then samples LastRawReading into CurrentReading.
  void TakeReading();

  // Called once a pass, after the conversion, with the smoothed count (empty when the sum was
  // out of range and the conversion was skipped). Lets a test watch the passes.
  std::function<void(std::optional<float> smoothed)> onPass;

 private:
  // The adapter vanished: stop as Stop does and show the port as not open.
  void StopOnDeviceLost();

  AppContext& context_;
  // Set when the device vanished; keeps "Not open" showing until the port is open again.
  bool deviceLost_ = false;
};

}  // namespace kestrova
