// The "COM port" menu: choosing an item stores the port number and moves the tick.
#include "meter/com_port_menu.h"

#include <cstdint>

#include <QAction>
#include <QMenu>

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/number_text.h"
#include "meter/serial_link.h"

namespace kestrova {

namespace {

void ChoosePort(AppContext& context, std::int16_t portNumber) {
  context.state.CommPortNumber = portNumber;
  context.WriteSetting("CommPort", IntegerToText(portNumber));
  CheckCommPortMenu(context);
  // The port is neither closed nor reopened: the next open uses the new number.
}

}  // namespace

void CheckCommPortMenu(AppContext& context) {
  if (context.form1 == nullptr) return;
  auto& items = context.form1->mnuCOM;
  for (int n = 1; n <= 16; ++n) items[n]->setChecked(false);
  const int port = context.state.CommPortNumber;
  items[port >= 1 && port <= 15 ? port : 16]->setChecked(true);
}

void ConnectComPortMenu(AppContext& context) {
  MainWindow* window = context.form1;
  for (int n = 1; n <= 16; ++n) {
    // Qt toggles a checkable item itself before the handler runs; the handler then sets every
    // tick explicitly, so the chosen item ends ticked even when it was ticked already.
    QObject::connect(window->mnuCOM[n], &QAction::triggered, window,
                     [&context, n] { ChoosePort(context, static_cast<std::int16_t>(n)); });
  }
  // The overrides may change while the program runs (environment, PortCOM<n>), so the tips
  // are worked out each time the menu opens.
  QObject::connect(window->mnuComPort, &QMenu::aboutToShow, window, [window] {
    for (int n = 1; n <= 16; ++n) {
      window->mnuCOM[n]->setStatusTip(QStringLiteral("Opens ") + window->MSComm1->DevicePath(n));
    }
  });
}

}  // namespace kestrova
