// What the system itself says of a serial port where Qt Serial Port says too little: the bytes
// waiting that no read has taken, whether an open port's device is gone, and on Windows whether
// a port opens now and why it would not.
#pragma once

#include <QString>
#include <QtGlobal>

class QSerialPort;

namespace kestrova {

// The bytes the system holds for the open port that no read has taken yet.
qint64 QueuedInputBytes(const QSerialPort& port);

// Whether the device of the open port has gone (a USB adapter pulled out): it has hung up, or
// it no longer answers a question about its state.
bool DeviceGone(const QSerialPort& port);

// Windows: whether the port `device` (a COM name) can be opened right now; it is closed again
// at once.
bool PortOpensNow(const QString& device);

// Windows: the line naming why the port `device` will not open, as the system answers an open
// of the same kind; empty when it opens after all, and on other systems.
QString OpenFaultLine(int portNumber, const QString& device);

}  // namespace kestrova
