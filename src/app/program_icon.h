// The program's icon, rendered from its drawing at every size a window, a task bar or a
// dialog asks for; the pictures are built into the program.
#pragma once

#include <QIcon>

namespace kestrova {

// Every rendered size of the icon (16 to 256 pixels).
QIcon ProgramIcon();

}  // namespace kestrova
