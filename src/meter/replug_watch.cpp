// After the meter's device vanished while measuring, watches about once a second for the same
// port to come back.
#include "meter/replug_watch.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "meter/port_probe.h"

namespace kestrova {

bool DevicePresent(const QString& device) {
#ifdef Q_OS_WIN
  // Listed is not yet back: a system may keep listing a port whose device went, and one that
  // comes back is there once it opens.
  for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
    if (port.portName().compare(device, Qt::CaseInsensitive) == 0) return PortOpensNow(device);
  }
  return false;
#else
  return !device.isEmpty() && QFileInfo::exists(device);
#endif
}

QString DeviceUnusable(const QString& device) {
#ifdef Q_OS_UNIX
  const QByteArray path = QFile::encodeName(device);
  struct stat status {};
  if (::stat(path.constData(), &status) != 0) return QString::fromLocal8Bit(std::strerror(errno));
  if (S_ISREG(status.st_mode)) return QStringLiteral("a plain file is there");
  if (S_ISFIFO(status.st_mode)) return QStringLiteral("a pipe is there");
  if (S_ISDIR(status.st_mode)) return QStringLiteral("a folder is there");
  if (!S_ISCHR(status.st_mode)) return QStringLiteral("it is not a terminal");
  // Opened as the port will be, without waiting for a carrier and without becoming this
  // process's terminal, and closed again at once.
  const int fd = ::open(path.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
  const bool terminal = ::isatty(fd) == 1;
  ::close(fd);
  return terminal ? QString() : QStringLiteral("it is not a terminal");
#else
  Q_UNUSED(device);
  return {};
#endif
}

ReplugWatch::ReplugWatch(QObject* parent) : QObject(parent) {
  timer_.setInterval(kLookIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &ReplugWatch::Look);
}

void ReplugWatch::Start(const QString& device) {
  device_ = device;
  lastUnusable_.clear();
  timer_.start();
}

void ReplugWatch::Stop() { timer_.stop(); }

void ReplugWatch::Look() {
  if (!present(device_)) return;
  // Opening it would only fail, with a box each second: the watch goes on until the meter
  // itself is there.
  if (const QString why = unusable(device_); !why.isEmpty()) {
    if (why != lastUnusable_) {
      lastUnusable_ = why;
      emit FoundUnusable(why);
    }
    return;
  }
  lastUnusable_.clear();
  timer_.stop();
  emit Returned();
}

}  // namespace kestrova
