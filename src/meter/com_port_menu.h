// The "COM port" menu: choosing an item stores the port number and moves the tick; each item's
// status tip names the device it opens.
#pragma once

#include <QString>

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
};

class ComPortMenu final {
 public:
  ComPortMenu(AppContext& context, ComPortMenuView& view, const SerialLink& link);

  // Ticks the item of CommPortNumber (COM16 for any number outside 1..15).
  void CheckCommPortMenu();
  // The handler of item COM<portNumber>: the number is stored and ticked; an open port stays
  // open on its old number until the next open.
  void ChoosePort(int portNumber);
  // Worked out each time the menu opens: the overrides may change while the program runs.
  void ShowDeviceTips();

 private:
  AppContext& context_;
  ComPortMenuView& view_;
  const SerialLink& link_;
};

}  // namespace kestrova
