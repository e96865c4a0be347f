// A check box's value as the program stores it: 0 clear, 1 ticked, 2 grey.
#pragma once

#include <QCheckBox>

namespace kestrova {

inline int CheckBoxValue(const QCheckBox& box) {
  switch (box.checkState()) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    case Qt::Unchecked:
      break;
  }
  return 0;
}

inline void SetCheckBoxValue(QCheckBox& box, int value) {
  if (value == 2) box.setTristate(true);
  box.setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

}  // namespace kestrova
