// The program as a separate process, for the whole-process tests.
#include "support/program_process.h"

#include <fcntl.h>

#include <filesystem>
#include <fstream>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include "calibration/cal_file.h"
#include "settings/ini_settings_store.h"
#include "support/pseudo_terminal.h"

namespace kestrova::testing {

// Lays out temporary folders for one run of the driven program, starts it there as a child
// process, and reads its state from outside. The constructor makes the folders, and Start points
// the child's environment at them. The settings methods open the same config folder, so a value
// stored before Start is there for the child to read. Process and handle checks go through /proc,
// so they need Linux.
QString BuiltProgramPath(const QString& name) {
  QString folder = qEnvironmentVariable("KESTROVA_BUILD_DIR");
  if (folder.isEmpty()) {
    folder = QString::fromStdString(
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
  }
  return QDir(folder).filePath(name);
}

QString DrivenProgramPath() { return BuiltProgramPath(QStringLiteral("kestrova-driven")); }

bool Running(qint64 pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The name in parentheses may itself hold spaces or ")", so the state letter is found from the
  // last one: in "42 (a) b) Z" that is index 8, and the state is at 10.
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] != 'Z';
}

void KeepTerminalHandlesFromChildren(const PseudoTerminal& pty) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    // An entry can vanish between listing and reading, so a failed link is skipped instead of
    // throwing.
    std::error_code linkError;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), linkError);
    if (linkError || (target != pty.DevicePath() && target.filename() != "ptmx")) continue;
    const int fd = std::stoi(entry.path().filename().string());
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
}

ProgramFolders::ProgramFolders() {
  if (!root_.isValid()) return;
  // Config, Work and Runtime only build paths under root_; nothing exists on disk until this loop.
  for (const QString& folder : {Config(), Work(), Runtime()}) QDir().mkpath(folder);
  QFile::setPermissions(Runtime(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // A good calibration file, so that no message box waits at start-up.
  QFile calFile(QDir(Work()).filePath(QStringLiteral("Default.cal")));
  if (calFile.open(QIODevice::WriteOnly)) {
    calFile.write(QByteArray::fromStdString(DefaultCalFileText()));
  }
}

void ProgramFolders::StoreSetting(const std::string& key, const std::string& text) const {
  IniSettingsStore(Config().toStdString()).WriteSetting("Kestrova", "Settings", key, text);
}

std::string ProgramFolders::Setting(const std::string& key) const {
  return IniSettingsStore(Config().toStdString()).ReadSetting("Kestrova", "Settings", key, "");
}

std::string ProgramFolders::Published(const std::string& key) const {
  return IniSettingsStore(Config().toStdString()).ReadSetting("QelMeter", "Settings", key, "");
}

bool ProgramFolders::Start(QProcess& process, const QStringList& arguments,
                           const QStringList& variables) const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Config());
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime());
  // Applied last, so a caller's variable replaces an inherited or fixed one. The split is at the
  // first "=": "COM1=/dev/pts/7" gives "COM1" and "/dev/pts/7", and a value may contain "=".
  for (const QString& variable : variables) {
    const qsizetype equals = variable.indexOf(QLatin1Char('='));
    environment.insert(variable.left(equals), variable.mid(equals + 1));
  }
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(Work());
  process.setProgram(DrivenProgramPath());
  process.setArguments(arguments);
  process.start();
  return process.waitForStarted(5000);
}

}  // namespace kestrova::testing
