// Closing the main window while a measurement runs, or the system asking the program to end, as
// a separate process: the program must close the port, leave "Active" = "N" for the companion
// program and exit 0 within a second.
#include <fcntl.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/ini_settings_store.h"
#include "calibration/cal_file.h"
#include "support/app_fixture.h"
#include "support/pseudo_terminal.h"

namespace kestrova::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The test-only build of the program (it clicks as a user would) lies in the build folder that
// ctest names, else beside this test.
QString ProgramPath() {
  QString folder = qEnvironmentVariable("KESTROVA_BUILD_DIR");
  if (folder.isEmpty()) {
    folder = QString::fromStdString(
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
  }
  return QDir(folder).filePath(QStringLiteral("kestrova-driven"));
}

// True while the process runs; false once it has ended, also while it waits to be reaped.
bool Running(qint64 pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] != 'Z';
}

// The test's own handles on the terminal must not be inherited, or the program would seem to
// hold the port open until it ends.
void KeepTerminalHandlesFromChildren(const PseudoTerminal& pty) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code linkError;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), linkError);
    if (linkError || (target != pty.DevicePath() && target.filename() != "ptmx")) continue;
    const int fd = std::stoi(entry.path().filename().string());
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
}

std::string Published(const QString& configDir, const std::string& key) {
  // A new store for every look: the program creates its folders while we watch.
  return IniSettingsStore(configDir.toStdString()).ReadSetting("QelMeter", "Settings", key, "");
}

// How the running program is asked to end.
struct EndCase {
  const char* title;
  int signal;  // 0: its main window is closed
};

class ShutdownProcessTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(ShutdownProcessTest, EndingDuringAMeasurementClosesThePortAndExitsZero) {
  const EndCase& c = GetParam();
  EnsureApplication();
  const QString program = ProgramPath();
  ASSERT_TRUE(QFile::exists(program)) << program.toStdString();

  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString configDir = root.filePath(QStringLiteral("config"));
  const QString workDir = root.filePath(QStringLiteral("work"));
  const QString runtimeDir = root.filePath(QStringLiteral("runtime"));
  for (const QString& folder : {configDir, workDir, runtimeDir}) ASSERT_TRUE(QDir().mkpath(folder));
  QFile::setPermissions(runtimeDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
  {
    // A calibration file, so that no message box waits at start-up.
    QFile calFile(QDir(workDir).filePath(QStringLiteral("Default.cal")));
    ASSERT_TRUE(calFile.open(QIODevice::WriteOnly));
    calFile.write(QByteArray::fromStdString(DefaultCalFileText()));
  }
  IniSettingsStore store(configDir.toStdString());
  // A count of 1700 is -20.4 dBm by this quick line.
  ASSERT_TRUE(store.WriteSetting("Kestrova", "Settings", "ZerodBmRange2", "2519"));
  ASSERT_TRUE(store.WriteSetting("Kestrova", "Settings", "Minus40dBmRange2", "913"));

  PseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  KeepTerminalHandlesFromChildren(pty);

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
  environment.insert(QStringLiteral("KESTROVA_COM1"), QString::fromStdString(pty.DevicePath()));

  QProcess process;
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(workDir);
  process.setProgram(program);
  // Clicks Start, then closes the window 800 ms later (or, for a signal, only after a minute).
  process.setArguments({QStringLiteral("--start-then-close"),
                        c.signal == 0 ? QStringLiteral("800") : QStringLiteral("60000")});
  process.start();
  ASSERT_TRUE(process.waitForStarted(5000));
  const qint64 pid = process.processId();

  // Be the meter while the port is open, and watch what the store and the terminal see.
  bool heldOpen = false, sawActive = false, closedWhileRunning = false, signalled = false;
  std::optional<Clock::time_point> activeAt, closedAt;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  while (!process.waitForFinished(5) && Clock::now() < deadline) {
    const bool running = Running(pid);
    const bool held = pty.HeldOpenBy(static_cast<int>(pid));
    if (held) {
      heldOpen = true;
      pty.Write("\r\n1700 x");
    }
    const std::string active = Published(configDir, "Active");
    if (active == "Y" && !sawActive) {
      sawActive = true;
      activeAt = Clock::now();
    }
    if (c.signal != 0 && !signalled && activeAt &&
        Clock::now() - *activeAt > std::chrono::milliseconds(500)) {
      ::kill(static_cast<pid_t>(pid), c.signal);
      signalled = true;
    }
    if (sawActive && active == "N" && !closedAt) closedAt = Clock::now();
    // Checked as running before and after the look, so the port was closed by the program
    // itself and not by the end of the process.
    if (closedAt && running && !held && Running(pid)) closedWhileRunning = true;
  }
  const Clock::time_point finishedAt = Clock::now();
  ASSERT_EQ(process.state(), QProcess::NotRunning)
      << "still running; stderr: " << process.readAllStandardError().toStdString();

  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  EXPECT_TRUE(heldOpen);
  EXPECT_TRUE(sawActive);
  ASSERT_TRUE(closedAt.has_value());
  EXPECT_TRUE(closedWhileRunning);
  EXPECT_LT(finishedAt - *closedAt, std::chrono::milliseconds(1000));
  EXPECT_EQ(Published(configDir, "Active"), "N");
  EXPECT_EQ(Published(configDir, "Reading"), "-20.4");
  EXPECT_FALSE(pty.HeldOpenBy(static_cast<int>(pid)));
}

INSTANTIATE_TEST_SUITE_P(Ways, ShutdownProcessTest,
                         ::testing::Values(EndCase{"WindowClosed", 0}, EndCase{"Sigterm", SIGTERM},
                                           EndCase{"Sigint", SIGINT}, EndCase{"Sighup", SIGHUP}),
                         [](const ::testing::TestParamInfo<EndCase>& param) {
                           return std::string(param.param.title);
                         });

}  // namespace
}  // namespace kestrova::testing
