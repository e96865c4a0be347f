// Help > About Kestrova: what it is, which build, under which licences, and where its files are.
#include "app/about_box.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtGlobal>

#include "app/program_icon.h"
#include "kestrova_build_commit.h"
#include "kestrova_version.h"
#include "settings/ini_settings_store.h"
#include "settings/settings_store.h"
#include "ui/qt_text.h"

namespace kestrova {

namespace {

// The parent owns the label and the layout only places it, so the returned pointer is valid for as
// long as the parent lives. The name becomes the object name, by which the control can be looked
// up.
QLabel* AddLine(QWidget* parent, QVBoxLayout& layout, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  // Paths and the commit are there to be copied into a bug report or a file manager.
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  layout.addWidget(label);
  return label;
}

}  // namespace

QString SettingsPlace() {
  const QString program = ProgramTitle();
  const QString section = ToQString(kSettingsSection);
#ifdef _WIN32
  // Both values go in with one arg call, so a percent sign in the program name is not taken for a
  // second placeholder.
  return QStringLiteral("HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\%1\\%2")
      .arg(program, section);
#else
  const QString root = QString::fromStdString(DefaultSettingsRoot().string());
  // The path is composed, not looked up, so it is shown even before a file exists there. With root
  // /home/u/.config, program P and section S it reads /home/u/.config/P/P.ini [S].
  return QDir::toNativeSeparators(
      QDir(root).filePath(QStringLiteral("%1/%1.ini [%2]").arg(program, section)));
#endif
}

QString LicenceText() {
  QFile licence(QStringLiteral(":/about/LICENSE"));
  // If the resource cannot be opened, the licence's title stands in for its text and the library
  // list below still follows.
  QString text = licence.open(QIODevice::ReadOnly) ? QString::fromUtf8(licence.readAll())
                                                   : QStringLiteral("MIT License\n");
  // The arg call works on this literal alone, before it is appended, so percent signs in the
  // licence text are left as they are.
  text += QStringLiteral(
              "\nKestrova uses these libraries, each under its own licence:\n\n"
              "Qt %1 - GNU LGPL version 3 (or GPL version 2 or 3), https://www.qt.io/licensing/\n"
              "Eclipse Mosquitto's client library (libmosquitto) - Eclipse Public License 2.0 or "
              "Eclipse Distribution License 1.0, the user's choice\n")
              .arg(QStringLiteral(QT_VERSION_STR));
#ifdef KESTROVA_LINKS_OPENSSL
  // The build's defines decide which optional libraries are listed, so another optional library
  // needs its own define and its own line here.
  text += QStringLiteral("OpenSSL - Apache License 2.0\n");
#endif
#ifdef KESTROVA_LINKS_QTKEYCHAIN
  text += QStringLiteral("QtKeychain - BSD 2-Clause licence\n");
#endif
#ifdef _WIN32
  // The static Windows program carries these; its zip and installer bring the texts.
  text += QStringLiteral(
      "The mingw-w64 runtime - its own permissive notices\n"
      "\nThe licence texts are in the licenses folder beside kestrova.exe.\n");
#else
  text += QStringLiteral(
      "\nInstalled, Kestrova's licence is in share/doc/kestrova; Debian keeps each library's in "
      "/usr/share/doc/<package>/copyright.\n");
#endif
  return text;
}

// Every control is a child of the dialog and is deleted with it; the public pointers only refer to
// them. Rows appear in the order they are added to the layout.
AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About Kestrova"));
  auto* layout = new QVBoxLayout(this);

  auto* heading = new QHBoxLayout;
  imgIcon = new QLabel(this);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setPixmap(ProgramIcon().pixmap(64, 64));
  heading->addWidget(imgIcon);
  auto* facts = new QVBoxLayout;
  lblVersion = AddLine(this, *facts, "lblVersion",
                       QStringLiteral("Kestrova ") + QStringLiteral(KESTROVA_VERSION_TEXT));
  // This is a copy of the label's font, so the larger size and bold take effect only through
  // setFont below.
  QFont bigger = lblVersion->font();
  bigger.setPointSize(bigger.pointSize() + 4);
  bigger.setBold(true);
  lblVersion->setFont(bigger);
  lblCommit = AddLine(this, *facts, "lblCommit",
                      QStringLiteral("Built from commit ") + QStringLiteral(KESTROVA_COMMIT));
  // qVersion() is the library loaded at run time and QT_VERSION_STR the headers compiled against;
  // with a shared Qt the two can differ.
  lblQtVersion = AddLine(this, *facts, "lblQtVersion",
                         QStringLiteral("Qt %1 (built with %2)")
                             .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR)));
  heading->addLayout(facts, 1);
  layout->addLayout(heading);

  lblSettings =
      AddLine(this, *layout, "lblSettings", QStringLiteral("Settings: ") + SettingsPlace());
  // The folder is read once, while the box is being built; ShowAboutBox builds a new box on each
  // call, so it shows the folder current at that moment.
  lblWorkingFolder = AddLine(this, *layout, "lblWorkingFolder",
                             QStringLiteral("Working folder (Default.cal): ") +
                                 QDir::toNativeSeparators(QDir::currentPath()));

  txtLicences = new QTextBrowser(this);
  txtLicences->setObjectName(QStringLiteral("txtLicences"));
  txtLicences->setPlainText(LicenceText());
  txtLicences->setMinimumSize(520, 220);
  // The stretch of 1 gives the licence text the spare height when the dialog is enlarged.
  layout->addWidget(txtLicences, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  // The button box made this button and owns it; the lookup finds it because Ok was among the
  // buttons asked for.
  cmdOK = buttons->button(QDialogButtonBox::Ok);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

void ShowAboutBox(QWidget* parent) {
  // exec() runs its own event loop until the box is closed, so a local object lives long enough
  // and is destroyed on return.
  AboutBox box(parent);
  box.exec();
}

}  // namespace kestrova
