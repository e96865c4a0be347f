// The measurement loop: Start runs it inside its own click handler, yielding to pending events
// once per pass; Stop, the one-second tick (Timer1) and TakeReading belong with it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QObject>

#include "measure/reading_sampler.h"

class QTimer;

namespace kestrova {

class AppContext;
class MeasurementView;
class MeterPort;
class Publication;

class MeasurementLoop final : public QObject, public ReadingSampler {
  Q_OBJECT
 public:
  // A meter that has sent no count for this long while measuring is shown and published as
  // silent ("Active" = "N", no "Reading") until counts come again.
  static constexpr std::chrono::seconds kSilenceLimit{2};

  MeasurementLoop(AppContext& context, MeterPort& port, MeasurementView& view,
                  Publication& publication, QObject* parent);

  // Opens the port and measures until StopRequested; returns when the loop ends.
  void StartClicked();
  void StopClicked();
  void TimerTick();
  // Yields once to pending events and takes the text the port has ready, then samples
  // LastRawReading into CurrentReading.
  void TakeReading() override;
  // The adapter vanished: stop as Stop does and show the port as not open.
  void StopOnDeviceLost();

  // The one-second tick (object name "Timer1"): shows the passes of the last second.
  QTimer& Timer1() const { return *timer1_; }
  // Whether a loop runs (Start's handler has not returned).
  bool Measuring() const { return running_ > 0; }

 signals:
  // The adapter vanished while a measurement ran; the loop has stopped.
  void LostWhileMeasuring();

 public:
  // Called once a pass, after the conversion, with the smoothed count (empty when the sum was
  // out of range and the conversion was skipped).
  std::function<void(std::optional<float> smoothed)> onPass;
  // The clock silence is judged by, the one the parser stamps its counts with; tests set both.
  std::function<std::chrono::steady_clock::time_point()> clock = [] {
    return std::chrono::steady_clock::now();
  };

 private:
  // Whether the meter has been silent for kSilenceLimit, counted from `since` at the latest.
  bool MeterSilent(std::chrono::steady_clock::time_point since) const;

  AppContext& context_;
  MeterPort& port_;
  MeasurementView& view_;
  Publication& publication_;
  QTimer* timer1_ = nullptr;
  bool meterSilent_ = false;
  int running_ = 0;  // loops running, nested ones counted
  // Set when the device vanished; keeps "Not open" showing until the port is open again.
  bool deviceLost_ = false;
};

}  // namespace kestrova
