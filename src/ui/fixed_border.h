// The fixed single border of the main window and the calibration dialogs: a title with a close
// box, no minimise or maximise box, and a size the user cannot drag.
#pragma once

#include <QWidget>

namespace kestrova {

inline void SetFixedSingleBorder(QWidget& window, Qt::WindowType kind) {
  window.setWindowFlags(kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::MSWindowsFixedSizeDialogHint);
}

}  // namespace kestrova
