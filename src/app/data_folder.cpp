// The per-user data folder Kestrova starts in when launched from the desktop menu.
#include "app/data_folder.h"

#include <QDir>
#include <QStandardPaths>

#include "base/program_name.h"
#include "ui/qt_text.h"

namespace kestrova {

QString UserDataFolder() {
  const QString program = ToQString(kProgramName);
#ifdef _WIN32
  return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
      .filePath(program);
#else
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative value is invalid and is ignored, as the desktop's base-directory rules say.
  if (!QDir::isAbsolutePath(dataHome))
    dataHome = QDir::home().filePath(QStringLiteral(".local/share"));
  return QDir(dataHome).filePath(program);
#endif
}

bool EnterUserDataFolder() {
  const QString folder = UserDataFolder();
  return QDir().mkpath(folder) && QDir::setCurrent(folder);
}

}  // namespace kestrova
