// Closing the main window while a measurement runs, or the system asking the program to end, as
// a separate process: the program must close the port, leave "Active" = "N" for the companion
// program and exit 0 within a second.
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "support/app_fixture.h"
#include "support/program_process.h"
#include "support/pseudo_terminal.h"

namespace kestrova::testing {
namespace {

using Clock = std::chrono::steady_clock;

// How the running program is asked to end.
struct EndCase {
  const char* title;
  int signal;  // 0: its main window is closed
};

class ShutdownProcessTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(ShutdownProcessTest, EndingDuringAMeasurementClosesThePortAndExitsZero) {
  const EndCase& c = GetParam();
  EnsureApplication();
  ASSERT_TRUE(QFile::exists(DrivenProgramPath())) << DrivenProgramPath().toStdString();
  ProgramFolders folders;
  ASSERT_TRUE(folders.IsValid());
  // A count of 1700 is -20.4 dBm by this quick line.
  folders.StoreSetting("ZerodBmRange2", "2519");
  folders.StoreSetting("Minus40dBmRange2", "913");

  PseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  KeepTerminalHandlesFromChildren(pty);

  QProcess process;
  // Clicks Start, then closes the window 800 ms later (or, for a signal, only after a minute).
  ASSERT_TRUE(
      folders.Start(process,
                    {QStringLiteral("--start-then-close"),
                     c.signal == 0 ? QStringLiteral("800") : QStringLiteral("60000")},
                    {QStringLiteral("KESTROVA_COM1=") + QString::fromStdString(pty.DevicePath())}));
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
    const std::string active = folders.Published("Active");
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
  EXPECT_EQ(folders.Published("Active"), "N");
  EXPECT_EQ(folders.Published("Reading"), "-20.4");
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
