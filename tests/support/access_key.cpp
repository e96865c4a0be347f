// Pressing a window's access key as a user does (Alt and the key), to the widget that has the
// focus, and waiting for the click it brings.
#include "support/access_key.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace kestrova::testing {

namespace {

bool AButtonIsDown() {
  for (QWidget* widget : QApplication::allWidgets()) {
    const auto* button = qobject_cast<QPushButton*>(widget);
    if (button != nullptr && button->isDown()) return true;
  }
  return false;
}

}  // namespace

void PressAccessKey(Qt::Key key) {
  QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
  for (int wait = 0; wait < 100 && AButtonIsDown(); ++wait) QTest::qWait(10);
}

}  // namespace kestrova::testing
