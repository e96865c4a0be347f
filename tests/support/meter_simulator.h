// The meter simulator as a process beside the program under test, on a pseudo-terminal of its
// own; and a wait for what can only be seen from outside.
#pragma once

#include <chrono>
#include <functional>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kestrova::testing {

class MeterSimulator {
 public:
  // Starts build/meter-sim with these options; it ends with the object, and its device (and a
  // link it made) go with it.
  explicit MeterSimulator(const QStringList& options);
  ~MeterSimulator();
  MeterSimulator(const MeterSimulator&) = delete;
  MeterSimulator& operator=(const MeterSimulator&) = delete;

  // The device it sends on, from its first line; empty when it did not start.
  QString Device();

 private:
  QProcess process_;
  QString device_;
};

// Looks every 10 ms, without serving events, until `done` or the timeout; tells which.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace kestrova::testing
