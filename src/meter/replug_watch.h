// After the meter's device vanished while measuring (a USB adapter pulled out), watches about
// once a second for the same port to come back, and says so when it has.
#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QTimer>

namespace kestrova {

// Whether a device of that name is there to open: on Linux its path (a link to it counts, a
// dangling one does not), on Windows the port among the system's serial ports.
bool DevicePresent(const QString& device);

class ReplugWatch final : public QObject {
  Q_OBJECT
 public:
  static constexpr int kLookIntervalMs = 1000;

  explicit ReplugWatch(QObject* parent = nullptr);

  // Watches for `device` to be there again; Returned follows once, and the watching ends.
  void Start(const QString& device);
  // The user did something else with the port (Start, Stop, another COM item, a dialog).
  void Stop();
  bool Watching() const { return timer_.isActive(); }

  // How presence is told; tests give their own.
  std::function<bool(const QString& device)> present = DevicePresent;

 signals:
  void Returned();

 private:
  void Look();

  QTimer timer_;
  QString device_;
};

}  // namespace kestrova
