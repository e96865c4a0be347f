// The program's icon, from the pictures built into the program.
#include "app/program_icon.h"

#include <QString>

namespace kestrova {

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/kestrova-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace kestrova
