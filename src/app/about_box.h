// Help > About Kestrova (object name "frmAbout"): the icon, the version and the commit it was
// built from, the Qt it runs on, the licences, and where this system keeps its settings and files.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace kestrova {

class AboutBox final : public QDialog {
  Q_OBJECT
 public:
  explicit AboutBox(QWidget* parent = nullptr);

  // Controls, by their names.
  QLabel* imgIcon = nullptr;
  QLabel* lblVersion = nullptr;        // "Kestrova 1.0.0"
  QLabel* lblCommit = nullptr;         // the commit it was built from
  QLabel* lblQtVersion = nullptr;      // the Qt it was built with and runs on
  QLabel* lblSettings = nullptr;       // where its own settings are kept
  QLabel* lblWorkingFolder = nullptr;  // the folder it started in, where Default.cal is
  QTextBrowser* txtLicences = nullptr;
  QPushButton* cmdOK = nullptr;
};

// Where this platform's store keeps the program's own settings: a registry key or an INI file.
QString SettingsPlace();

// Kestrova's own licence, then a line for each library linked into this build.
QString LicenceText();

// Shows the box modally.
void ShowAboutBox(QWidget* parent);

}  // namespace kestrova
