// Bridges between the core's UTF-8 std::string and Qt's QString, and the user's locale.
#include "ui/qt_text.h"

#include <QLocale>

namespace kestrova {

char LocaleDecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  if (point.size() == 1 && point.at(0).unicode() < 0x80) return point.at(0).toLatin1();
  return '.';
}

}  // namespace kestrova
