// Help > Kestrova Guide: the guide built into the program, in a text browser.
#include "app/guide_window.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrova {

GuideWindow::GuideWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmGuide"));
  setWindowTitle(QStringLiteral("Kestrova Guide"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  txtGuide = new QTextBrowser(this);
  txtGuide->setObjectName(QStringLiteral("txtGuide"));
  // A link never leaves the program: no browser, no network.
  txtGuide->setOpenExternalLinks(false);
  txtGuide->setOpenLinks(false);
  // From the resource, so that its pictures (beside it there) are found too.
  txtGuide->setSource(QUrl(QStringLiteral("qrc:/guide/GUIDE.md")), QTextDocument::MarkdownResource);
  layout->addWidget(txtGuide);
  resize(720, 640);
}

}  // namespace kestrova
