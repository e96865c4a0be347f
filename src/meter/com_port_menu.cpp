// The "COM port" menu: choosing an item stores the port number and moves the tick; each item's
// tip names the device it opens, and on Windows its caption marks a port this PC has.
#include "meter/com_port_menu.h"

#include <cstdint>

#include <QSerialPortInfo>

#include "base/number_text.h"
#include "meter/serial_link.h"
#include "ui/app_context.h"
#include "ui/qt_text.h"

namespace kestrova {

ComPortMenu::ComPortMenu(AppContext& context, ComPortMenuView& view, const SerialLink& link)
    : context_(context), view_(view), link_(link) {}

void ComPortMenu::CheckCommPortMenu() {
  const int port = context_.state.CommPortNumber;
  view_.ShowTickedComPort(port >= 1 && port < kPortCount ? port : kPortCount);
}

void ComPortMenu::ChoosePort(int portNumber) {
  context_.state.CommPortNumber = static_cast<std::int16_t>(portNumber);
  context_.WriteSetting(setting::kCommPort, IntegerToText(portNumber));
  CheckCommPortMenu();
}

std::vector<PresentPort> SystemComPorts() {
  std::vector<PresentPort> ports;
#ifdef Q_OS_WIN
  for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
    ports.push_back({ToStdString(port.portName()), ToStdString(port.description())});
  }
#endif
  return ports;
}

void ComPortMenu::ShowDeviceTips() {
  const std::vector<PresentPort> present = presentPorts ? presentPorts() : SystemComPorts();
  for (int n = 1; n <= kPortCount; ++n) {
    view_.ShowComPortTip(n, QStringLiteral("Opens ") + link_.DevicePath(n));
    view_.ShowComPortCaption(n, ToQString(ComPortCaption(n, present)));
  }
}

}  // namespace kestrova
