// The serial link to the meter (object name "MSComm1"): opens the chosen COM port with the
// meter's line settings and passes on every piece of text received; it never writes.
#pragma once

#include <cstdint>
#include <optional>

#include <QObject>
#include <QSerialPort>
#include <QString>

#include "meter/meter_port.h"

namespace kestrova {

class AppContext;

// Line settings in the form "38400,N,8,1": baud rate, parity letter, data bits, stop bits.
struct LineSettings {
  qint32 baudRate = 38400;
  QSerialPort::Parity parity = QSerialPort::NoParity;
  QSerialPort::DataBits dataBits = QSerialPort::Data8;
  QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};
// Empty optional when the text is not four such fields.
std::optional<LineSettings> ParseLineSettings(const QString& text);

// The message shown when the port cannot be opened. A non-empty `group` adds the line telling
// the user that `device` may only be opened by members of that group; a non-empty `faultLine`
// (what the system says failed) ends it.
QString OpenFailureMessage(int portNumber, const QString& device = {}, const QString& group = {},
                           const QString& faultLine = {});
// The group whose members may read `device`, when the device exists but this user may not
// read it; empty otherwise (and always on platforms without device groups).
QString DeniedDeviceGroup(const QString& device);

class SerialLink final : public QObject, public MeterPort {
  Q_OBJECT
 public:
  SerialLink(AppContext& context, QObject* parent);
  ~SerialLink() override;

  // (Re)opens the port on CommPortNumber, then tells whether it is open (PortStateShown).
  void OpenMeterPort() override;
  // Closes the port if it is open; the status shown stays as it is.
  void CloseMeterPort() override;
  // Configures and opens the port; reports an open failure. Success shows in PortOpen().
  void ConfigurePort(std::int16_t& portNumber, QString& lineSettings);

  bool PortOpen() const override;
  void MarkWaitingText() override;
  void TakeMarkedText() override;
  // The device a COM number opens on this machine.
  QString DevicePath(int portNumber) const;

 signals:
  // All the text that waited at the port when the receive event came.
  void Received(const QByteArray& piece);
  // OpenMeterPort has run: the port is open now, or it could not be opened.
  void PortStateShown(bool open);
  // The device vanished while open (a USB adapter unplugged); the port is closed by then.
  void DeviceLost();

 private:
  void DataReceived();
  void ErrorOccurred(QSerialPort::SerialPortError error);

  AppContext& context_;
  QSerialPort* port_ = nullptr;
  bool raisingLines_ = false;  // errors while raising DTR and RTS are not the device's loss

  // What has come through the port, counted over the whole run, and how often it was opened: a
  // mark is the count the text waiting then is passed on by, in the opening it was made in.
  quint64 bytesPassedOn_ = 0;
  quint64 openings_ = 0;
  struct WaitingMark {
    quint64 opening;
    quint64 passedOnBy;
  };
  std::optional<WaitingMark> mark_;
  // Set when marked text never came: the port is not waited for again until it delivers.
  bool deliveryStalled_ = false;
};

}  // namespace kestrova
