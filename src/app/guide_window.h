// Help > Kestrova Guide (object name "frmGuide"): the guide built into the program, shown as
// formatted text; nothing is fetched and no browser is started.
#pragma once

#include <QWidget>

class QTextBrowser;

namespace kestrova {

class GuideWindow final : public QWidget {
  Q_OBJECT
 public:
  explicit GuideWindow(QWidget* parent = nullptr);

  QTextBrowser* txtGuide = nullptr;
};

}  // namespace kestrova
