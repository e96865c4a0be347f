// What the system itself says of a serial port where Qt Serial Port says too little.
#include "meter/port_probe.h"

#include <QSerialPort>

#include "meter/port_report.h"
#include "ui/qt_text.h"

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kestrova {

namespace {

#ifdef Q_OS_WIN
// Not one of the system's codes: the port's name opens, but nothing answers behind it.
constexpr DWORD kNoDeviceBehind = 0xE0000001;

// The path a COM name opens: "\\.\COM12" (the prefix is what opens COM10 and up).
std::wstring SystemLocation(const QString& device) {
  const QString prefix = QStringLiteral("\\\\.\\");
  return (device.startsWith(prefix) ? device : prefix + device).toStdWString();
}

// Opens the port for reading as the serial link does, with no one else allowed in, and asks it
// for its line settings, as the link's open does next: a name can open while no device answers
// behind it. The system's error code when either fails.
DWORD TryOpen(const QString& device) {
  const HANDLE handle = ::CreateFileW(SystemLocation(device).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  DCB settings{};
  settings.DCBlength = sizeof settings;
  const DWORD code = ::GetCommState(handle, &settings) ? ERROR_SUCCESS : kNoDeviceBehind;
  ::CloseHandle(handle);
  return code;
}
#endif

}  // namespace

qint64 QueuedInputBytes(const QSerialPort& port) {
#ifdef Q_OS_WIN
  COMSTAT status{};
  if (!::ClearCommError(port.handle(), nullptr, &status)) return 0;
  return static_cast<qint64>(status.cbInQue);
#elif defined(Q_OS_UNIX)
  int count = 0;
  if (::ioctl(static_cast<int>(port.handle()), FIONREAD, &count) != 0) return 0;
  return count;
#else
  Q_UNUSED(port);
  return 0;
#endif
}

bool DeviceGone(const QSerialPort& port) {
#ifdef Q_OS_WIN
  return !::ClearCommError(port.handle(), nullptr, nullptr);
#elif defined(Q_OS_UNIX)
  // A device whose far end has gone stays readable with a hang-up that reading only ever
  // answers with end-of-file.
  pollfd request{static_cast<int>(port.handle()), POLLIN, 0};
  return ::poll(&request, 1, 0) == 1 && (request.revents & POLLHUP) != 0;
#else
  Q_UNUSED(port);
  return false;
#endif
}

bool PortOpensNow(const QString& device) {
#ifdef Q_OS_WIN
  return !device.isEmpty() && TryOpen(device) == ERROR_SUCCESS;
#else
  Q_UNUSED(device);
  return false;
#endif
}

QString OpenFaultLine(int portNumber, const QString& device) {
#ifdef Q_OS_WIN
  PortFault fault = PortFault::Other;
  const DWORD code = TryOpen(device);
  switch (code) {
    case ERROR_SUCCESS:
      return {};  // free again by now
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case kNoDeviceBehind:
      fault = PortFault::Missing;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      fault = PortFault::InUse;
      break;
    case ERROR_ACCESS_DENIED:
      fault = PortFault::Denied;
      break;
    default:
      break;
  }
  return ToQString(
      PortFaultLine(portNumber, fault, ToStdString(qt_error_string(static_cast<int>(code)))));
#else
  Q_UNUSED(portNumber);
  Q_UNUSED(device);
  return {};
#endif
}

}  // namespace kestrova
