// The "COM port" menu: choosing an item stores the port number and moves the tick; each item's
// tip names the device it opens, and on Windows its caption marks a port this PC has.
#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "meter/port_report.h"

namespace kestrova {

class AppContext;
class SerialLink;

// What the menu needs of the window that shows it.
class ComPortMenuView {
 public:
  virtual ~ComPortMenuView() = default;
  // Unticks the items COM1 to COM16 in order, then ticks the one numbered `item`.
  virtual void ShowTickedComPort(int item) = 0;
  virtual void ShowComPortTip(int portNumber, const QString& tip) = 0;
  virtual void ShowComPortCaption(int portNumber, const QString& caption) = 0;
};

// The serial ports the system lists, by Qt Serial Port: on Windows the COM ports this PC has.
// Elsewhere none, as the COM numbers there are names the program gives to devices.
std::vector<PresentPort> SystemComPorts();

class ComPortMenu final {
 public:
  ComPortMenu(AppContext& context, ComPortMenuView& view, const SerialLink& link);

  // Ticks the item of CommPortNumber (COM16 for any number outside 1..15).
  void CheckCommPortMenu();
  // The handler of item COM<portNumber>: the number is stored and ticked; an open port stays
  // open on its old number until the next open.
  void ChoosePort(int portNumber);
  // Worked out each time the menu opens: the overrides may change while the program runs, and
  // adapters come and go.
  void ShowDeviceTips();

  // Where the ports this PC has come from; tests give their own.
  std::function<std::vector<PresentPort>()> presentPorts = SystemComPorts;

 private:
  AppContext& context_;
  ComPortMenuView& view_;
  const SerialLink& link_;
};

}  // namespace kestrova
