// After the meter's device vanished while measuring, watches about once a second for the same
// port to come back.
#include "meter/replug_watch.h"

#include <QFileInfo>
#include <QSerialPortInfo>

namespace kestrova {

bool DevicePresent(const QString& device) {
#ifdef Q_OS_WIN
  for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
    if (port.portName().compare(device, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
#else
  return !device.isEmpty() && QFileInfo::exists(device);
#endif
}

ReplugWatch::ReplugWatch(QObject* parent) : QObject(parent) {
  timer_.setInterval(kLookIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &ReplugWatch::Look);
}

void ReplugWatch::Start(const QString& device) {
  device_ = device;
  timer_.start();
}

void ReplugWatch::Stop() { timer_.stop(); }

void ReplugWatch::Look() {
  if (!present(device_)) return;
  timer_.stop();
  emit Returned();
}

}  // namespace kestrova
