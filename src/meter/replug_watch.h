// After the meter's device vanished while measuring (a USB adapter pulled out), watches about
// once a second for the same port to come back, and says so when it has.
#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QTimer>

namespace kestrova {

// Whether a device of that name is there to open: on Linux its path (a link to it counts, a
// dangling one does not), on Windows the port among the system's serial ports, and opening.
bool DevicePresent(const QString& device);
// Why a device that is there still cannot be the meter's port (on Linux: a plain file, a pipe
// or a folder in its place, a terminal this user may not open); empty when it can.
QString DeviceUnusable(const QString& device);

class ReplugWatch final : public QObject {
  Q_OBJECT
 public:
  static constexpr int kLookIntervalMs = 1000;

  explicit ReplugWatch(QObject* parent = nullptr);

  // Watches for `device` to be there again and usable; Returned follows once, and the
  // watching ends. Something else in its place meanwhile keeps the watch going.
  void Start(const QString& device);
  // The user did something else with the port (Start, Stop, another COM item, a dialog).
  void Stop();
  bool Watching() const { return timer_.isActive(); }
  const QString& Device() const { return device_; }

  // How presence and use are told; tests give their own.
  std::function<bool(const QString& device)> present = DevicePresent;
  std::function<QString(const QString& device)> unusable = DeviceUnusable;

 signals:
  void Returned();
  // Something is there that cannot be the meter's port, and why; told once for each new
  // reason, not at every look.
  void FoundUnusable(const QString& why);

 private:
  void Look();

  QTimer timer_;
  QString device_;
  QString lastUnusable_;
};

}  // namespace kestrova
