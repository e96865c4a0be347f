// The serial link to the meter (object name "MSComm1"): opens the chosen COM port with the
// meter's line settings and passes on every piece of text received; it never writes.
#include "meter/serial_link.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>

#include "base/number_text.h"
#include "meter/device_group.h"
#include "meter/port_names.h"
#include "meter/port_probe.h"
#include "ui/app_context.h"
#include "ui/qt_text.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>
#endif

namespace kestrova {

std::optional<LineSettings> ParseLineSettings(const QString& text) {
  const QStringList fields = text.split(QLatin1Char(','));
  if (fields.size() != 4) return std::nullopt;
  LineSettings settings;

  bool ok = false;
  settings.baudRate = fields[0].trimmed().toInt(&ok);
  if (!ok || settings.baudRate <= 0) return std::nullopt;

  const QString parity = fields[1].trimmed().toUpper();
  if (parity == QLatin1String("N")) {
    settings.parity = QSerialPort::NoParity;
  } else if (parity == QLatin1String("E")) {
    settings.parity = QSerialPort::EvenParity;
  } else if (parity == QLatin1String("O")) {
    settings.parity = QSerialPort::OddParity;
  } else if (parity == QLatin1String("M")) {
    settings.parity = QSerialPort::MarkParity;
  } else if (parity == QLatin1String("S")) {
    settings.parity = QSerialPort::SpaceParity;
  } else {
    return std::nullopt;
  }

  const int dataBits = fields[2].trimmed().toInt(&ok);
  if (!ok || dataBits < 5 || dataBits > 8) return std::nullopt;
  settings.dataBits = static_cast<QSerialPort::DataBits>(dataBits);

  const QString stopBits = fields[3].trimmed();
  if (stopBits == QLatin1String("1")) {
    settings.stopBits = QSerialPort::OneStop;
  } else if (stopBits == QLatin1String("1.5")) {
    settings.stopBits = QSerialPort::OneAndHalfStop;
  } else if (stopBits == QLatin1String("2")) {
    settings.stopBits = QSerialPort::TwoStop;
  } else {
    return std::nullopt;
  }
  return settings;
}

QString OpenFailureMessage(int portNumber, const QString& device, const QString& group,
                           const QString& faultLine) {
  QString text = QStringLiteral("COM Port ") + ToQString(IntegerToText(portNumber)) +
                 QStringLiteral(" is not available. It may be in use by another program.") +
                 QStringLiteral("\r\n") +
                 QStringLiteral("If yes, then close that program and retry.") +
                 QStringLiteral("\r\n") +
                 QStringLiteral("If no, then change the CommPort to another port and try again.");
  if (!group.isEmpty()) {
    text += QStringLiteral("\r\n") + QStringLiteral("You may not open ") + device +
            QStringLiteral(": it belongs to the group ") + group +
            QStringLiteral(". Add yourself to that group (sudo usermod -aG ") + group +
            QStringLiteral(" $USER), log in again and retry.");
  }
  if (!faultLine.isEmpty()) text += QStringLiteral("\r\n") + faultLine;
  return text;
}

QString DeniedDeviceGroup(const QString& device) {
#ifdef Q_OS_UNIX
  if (device.isEmpty()) return {};
  const QByteArray path = device.toLocal8Bit();
  struct stat status {};
  if (::stat(path.constData(), &status) != 0) return {};
  DeviceAccess access;
  // Judged with the effective ids, as the open itself is; the port is opened for reading only.
  access.readable =
      ::faccessat(AT_FDCWD, path.constData(), R_OK, AT_EACCESS) == 0 || errno != EACCES;
  access.groupMayRead = (status.st_mode & S_IRGRP) != 0;
  access.groupId = status.st_gid;
  access.memberOfGroup = ::getegid() == status.st_gid;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(
      std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  for (const gid_t group : groups)
    access.memberOfGroup = access.memberOfGroup || group == status.st_gid;
  if (!JoiningGroupWouldHelp(access)) return {};
  if (const struct group* entry = ::getgrgid(status.st_gid)) {
    return QString::fromLocal8Bit(entry->gr_name);
  }
  return QString::number(status.st_gid);
#else
  Q_UNUSED(device);
  return {};
#endif
}

namespace {

constexpr qint64 kReadBufferBytes = 64 * 1024;  // about 17 s of the meter's output
// How long a yield goes on for marked text: far longer than the port needs to deliver it.
constexpr int kMarkedTextWaitMs = 50;

}  // namespace

SerialLink::SerialLink(AppContext& context, QObject* parent)
    : QObject(parent), context_(context), port_(new QSerialPort(this)) {
  setObjectName(QStringLiteral("MSComm1"));
  // Bounded: while a message box is up the meter keeps sending, and what does not fit waits in
  // the system's buffer or is dropped, instead of growing the program without limit.
  port_->setReadBufferSize(kReadBufferBytes);
  connect(port_, &QSerialPort::readyRead, this, &SerialLink::DataReceived);
  connect(port_, &QSerialPort::errorOccurred, this, &SerialLink::ErrorOccurred);
}

SerialLink::~SerialLink() = default;

void SerialLink::OpenMeterPort() {
  if (PortOpen()) port_->close();
  QString lineSettings = ToQString(context_.state.PortSettings);
  ConfigurePort(context_.state.CommPortNumber, lineSettings);
  emit PortStateShown(PortOpen());
}

void SerialLink::CloseMeterPort() {
  if (PortOpen()) port_->close();
}

void SerialLink::ConfigurePort(std::int16_t& portNumber, QString& lineSettings) {
  if (PortOpen()) port_->close();

  const QString device = DevicePath(portNumber);
  port_->setPortName(device);

  // The line settings are the program's own constant; should they ever be unreadable, the
  // meter's own settings are the only ones that can work.
  const LineSettings settings = ParseLineSettings(lineSettings).value_or(LineSettings{});
  port_->setBaudRate(settings.baudRate);
  port_->setParity(settings.parity);
  port_->setDataBits(settings.dataBits);
  port_->setStopBits(settings.stopBits);
  port_->setFlowControl(QSerialPort::NoFlowControl);

  // Nothing is ever written to the meter.
  port_->clearError();
  if (!port_->open(QIODevice::ReadOnly)) {
    const QString group =
        port_->error() == QSerialPort::PermissionError ? DeniedDeviceGroup(device) : QString();
    port_->clearError();
    context_.prompter.ShowMessage(
        OpenFailureMessage(portNumber, device, group, OpenFaultLine(portNumber, device)),
        PromptButtons::Ok, PromptIcon::None);
    return;
  }

  // A device without modem lines (a pseudo-terminal) cannot raise them; that is no failure.
  raisingLines_ = true;
  port_->setDataTerminalReady(true);
  port_->setRequestToSend(true);
  raisingLines_ = false;

  // Whatever waited at the device before this open is stale.
  port_->clear(QSerialPort::Input);
  port_->clearError();
  ++openings_;
  deliveryStalled_ = false;
}

bool SerialLink::PortOpen() const { return port_->isOpen(); }

void SerialLink::MarkWaitingText() {
  mark_.reset();
  if (!PortOpen() || deliveryStalled_) return;
  const qint64 waiting = QueuedInputBytes(*port_);
  if (waiting > 0) mark_ = WaitingMark{openings_, bytesPassedOn_ + static_cast<quint64>(waiting)};
}

void SerialLink::TakeMarkedText() {
  if (!mark_) return;
  const WaitingMark mark = *mark_;
  mark_.reset();
  // On Windows the port delivers text over more than one turn of the event loop: its receive
  // event comes first and only starts the read, whose completion a later turn serves. Clicks
  // and keys wait for the next yield; the port and the timers are served meanwhile.
  const quint64 before = bytesPassedOn_;
  const QDeadlineTimer deadline(kMarkedTextWaitMs);
  while (PortOpen() && openings_ == mark.opening && bytesPassedOn_ < mark.passedOnBy) {
    if (deadline.hasExpired()) {
      deliveryStalled_ = bytesPassedOn_ == before;
      return;
    }
    QThread::yieldCurrentThread();  // the port completes its reads on a thread of its own
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

QString SerialLink::DevicePath(int portNumber) const {
  return ToQString(ResolveComPortDevice(portNumber, context_.store, ProcessEnvironment()));
}

void SerialLink::DataReceived() {
  // All waiting text goes as one piece. The port raises no new receive event while this
  // handler runs, so text that came in meanwhile (a message box serves events) is taken here.
  while (PortOpen() && port_->bytesAvailable() > 0) {
    const QByteArray piece = port_->readAll();
    bytesPassedOn_ += static_cast<quint64>(piece.size());
    deliveryStalled_ = false;
    emit Received(piece);
  }
}

void SerialLink::ErrorOccurred(QSerialPort::SerialPortError error) {
  if (raisingLines_ || !PortOpen()) return;
  // A device that went is not always reported as a lost resource: a hung-up one as a read
  // error, again and again, and on Windows as whatever its last read met. It is gone all the
  // same. Other errors change nothing; the text that arrives is parsed.
  const bool gone =
      error == QSerialPort::ResourceError ||
      (error != QSerialPort::NoError && error != QSerialPort::TimeoutError && DeviceGone(*port_));
  if (!gone) return;
  port_->close();
  port_->clearError();
  emit DeviceLost();
}

}  // namespace kestrova
