// The program as a separate process, for the whole-process tests: its test-only build, started
// in folders of its own (settings, a working folder with a good Default.cal, the runtime folder
// its one-instance lock goes in), and what can be seen of it from outside.
#pragma once

#include <string>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kestrova::testing {

class PseudoTerminal;

// The test-only build of the program (kestrova-driven), in the build folder that ctest names,
// else beside the test.
QString DrivenProgramPath();
// A program built beside the tests: "meter-sim", "kestrova".
QString BuiltProgramPath(const QString& name);

// True while the process runs; false once it has ended, also while it waits to be reaped.
bool Running(qint64 pid);

// The test's own handles on the terminal must not be inherited, or the program would seem to
// hold the port open until it ends.
void KeepTerminalHandlesFromChildren(const PseudoTerminal& pty);

class ProgramFolders {
 public:
  ProgramFolders();

  bool IsValid() const { return root_.isValid(); }
  QString Config() const { return root_.filePath(QStringLiteral("config")); }
  QString Work() const { return root_.filePath(QStringLiteral("work")); }
  QString Runtime() const { return root_.filePath(QStringLiteral("runtime")); }

  // One of the program's own settings, or a published entry, read from outside; a new store
  // for every look, since the program makes its folders while the test watches.
  void StoreSetting(const std::string& key, const std::string& text) const;
  std::string Setting(const std::string& key) const;
  std::string Published(const std::string& key) const;

  // Starts the program here with `arguments` and these extra variables (COM overrides), on
  // the offscreen platform. False when it did not start.
  bool Start(QProcess& process, const QStringList& arguments,
             const QStringList& variables = {}) const;

 private:
  QTemporaryDir root_;
};

}  // namespace kestrova::testing
