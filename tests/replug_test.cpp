// The meter coming back after a replug: a pseudo-terminal behind a fixed path (a link, as a
// device node of a USB adapter would be) goes away while measuring and comes back as a new
// one; measuring resumes by itself, and the message log tells of the loss and the return.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "log/message_log_window.h"
#include "measure/measurement_loop.h"
#include "meter/replug_watch.h"
#include "support/app_fixture.h"
#include "support/meter_simulator.h"
#include "support/program_process.h"
#include "support/pseudo_terminal.h"
#include "ui/status_light.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A meter on its own pseudo-terminal, a line every 5 ms while someone has the port open.
class Meter {
 public:
  explicit Meter(std::string count) : count_(std::move(count)) {}
  const std::string& Device() const { return pty_.DevicePath(); }
  // Switched off at the meter: the line stays, nothing comes on it.
  void Silence() { silent_ = true; }

 private:
  PseudoTerminal pty_;
  std::string count_;
  std::atomic<bool> silent_ = false;
  std::jthread thread_{[this](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      if (!silent_ && pty_.HeldOpenBy(0)) pty_.Write("\r\n" + count_ + " x");
      std::this_thread::sleep_for(5ms);
    }
  }};
};

// What may stand behind the meter's path while it is unplugged: something that is there but
// cannot be the meter's port.
enum class WrongKind { PlainFile, Pipe, Folder, LockedTerminal, ForbiddenTerminal };

struct WrongCase {
  const char* name;
  WrongKind kind;
  friend void PrintTo(const WrongCase& row, std::ostream* out) { *out << row.name; }
};

const WrongCase kWrongCases[] = {{"PlainFile", WrongKind::PlainFile},
                                 {"Pipe", WrongKind::Pipe},
                                 {"Folder", WrongKind::Folder},
                                 {"TerminalNoOneMayOpen", WrongKind::LockedTerminal},
                                 {"TerminalOfAnotherUser", WrongKind::ForbiddenTerminal}};

std::string CaseName(const ::testing::TestParamInfo<WrongCase>& row) { return row.param.name; }

// Puts a thing of that kind at `path` (whatever was there goes) for as long as it lives.
class WrongThing {
 public:
  WrongThing(WrongKind kind, const std::string& path) : path_(path) {
    std::filesystem::remove_all(path);
    switch (kind) {
      case WrongKind::PlainFile:
        std::ofstream(path) << "\r\n1234 x\r\n";
        break;
      case WrongKind::Pipe:
        ::mkfifo(path.c_str(), 0600);
        break;
      case WrongKind::Folder:
        std::filesystem::create_directory(path);
        break;
      case WrongKind::LockedTerminal:
        // A terminal whose other side was never unlocked: no one may open it, root included.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && ::grantpt(master_) == 0) {
          std::filesystem::create_symlink(::ptsname(master_), path);
        }
        break;
      case WrongKind::ForbiddenTerminal:
        terminal_ = std::make_unique<PseudoTerminal>();
        ::chmod(terminal_->DevicePath().c_str(), 0);
        std::filesystem::create_symlink(terminal_->DevicePath(), path);
        break;
    }
  }
  ~WrongThing() {
    std::filesystem::remove_all(path_);
    if (master_ >= 0) ::close(master_);
  }
  WrongThing(const WrongThing&) = delete;
  WrongThing& operator=(const WrongThing&) = delete;

  // Root may open a terminal of any mode: that case means nothing then.
  static bool Meaningful(WrongKind kind) {
    return kind != WrongKind::ForbiddenTerminal || ::geteuid() != 0;
  }

 private:
  std::string path_;
  int master_ = -1;
  std::unique_ptr<PseudoTerminal> terminal_;
};

class ReplugTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    link_ = (std::filesystem::path(root_.path().toStdString()) / "ttyUSB0").string();
    PointComAt(1, link_);
    WriteDefaultCalFile();
    StoreSetting("ZerodBmRange2", "2519");
    StoreSetting("Minus40dBmRange2", "913");
  }

  // The fixed path now leads to `device` (replaced at once, as a new device node appears).
  void PointLinkAt(const std::string& device) const {
    const std::string fresh = link_ + ".new";
    std::filesystem::remove(fresh);
    std::filesystem::create_symlink(device, fresh);
    std::filesystem::rename(fresh, link_);
  }

  // Measures a meter behind the link until it is pulled out, at the 30th pass; returns when
  // the loss has stopped the loop.
  void MeasureUntilUnplugged() {
    auto meter = std::make_unique<Meter>("1700");
    PointLinkAt(meter->Device());
    int passes = 0;
    Loop().onPass = [&](std::optional<float>) {
      if (++passes == 30) meter.reset();
    };
    QTest::mouseClick(Window().cmdContinuous, Qt::LeftButton);
    Loop().onPass = nullptr;
  }

  // Plugs `meter` in behind the link: the measurement resumes within 3 s, "Active" = "Y" on
  // its first pass (which then clicks Stop).
  void PlugInAndExpectTheMeasurementBack(const Meter& meter) {
    PointLinkAt(meter.Device());
    const Clock::time_point back = Clock::now();
    std::optional<Clock::time_point> resumedAt;
    std::string active;
    MainWindow& window = Window();
    Loop().onPass = [&](std::optional<float>) {
      if (resumedAt) return;
      resumedAt = Clock::now();
      active = Published("Active");
      QTimer::singleShot(0, &window, [&window] { window.cmdStop->click(); });
    };
    while (!resumedAt && Clock::now() - back < 5s) ServeEventsFor(10);
    Loop().onPass = nullptr;
    ASSERT_TRUE(resumedAt.has_value());
    EXPECT_LT(*resumedAt - back, 3s);
    EXPECT_EQ(active, "Y");
  }

  QStringList LogLines() const {
    const MessageLogWindow* log = MessageLogWindow::Shown();
    return log == nullptr ? QStringList()
                          : log->LogText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }

  std::string link_;
};

TEST_F(ReplugTest, AnAdapterPulledAndPluggedBackResumesTheMeasurement) {
  auto first = std::make_unique<Meter>("1700");
  PointLinkAt(first->Device());
  MainWindow& window = Window();
  window.show();
  int passes = 0;
  int secondRunPasses = 0;
  std::string activeInTheSecondRun;
  std::optional<Clock::time_point> backAt, resumedAt;
  std::unique_ptr<Meter> second;
  Loop().onPass = [&](std::optional<float>) {
    ++passes;
    if (!backAt) {
      // The adapter is pulled out: its device goes away under the open port, and its name with
      // it (a closed terminal's number may be taken by another at once on a busy machine).
      if (passes == 50) {
        first.reset();
        std::filesystem::remove(link_);
      }
      return;
    }
    if (!resumedAt) resumedAt = Clock::now();
    if (++secondRunPasses == 60) {
      activeInTheSecondRun = Published("Active");
      QTimer::singleShot(0, &window, [&window] { window.cmdStop->click(); });
    }
  };
  QTest::mouseClick(window.cmdContinuous, Qt::LeftButton);  // returns when the loss stops it

  EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Not open"));
  EXPECT_EQ(window.shpOK->FillColor(), kYellow);
  EXPECT_EQ(Published("Active"), "N");
  EXPECT_TRUE(TheProgram().Replug().Watching());
  EXPECT_FALSE(DevicePresent(QString::fromStdString(link_)));

  // Plugged back in: a new device behind the same path, with another level.
  second = std::make_unique<Meter>("1800");
  PointLinkAt(second->Device());
  backAt = Clock::now();
  // The resumed loop runs inside this wait until the test's Stop.
  const Clock::time_point deadline = Clock::now() + 5s;
  while (secondRunPasses < 60 && Clock::now() < deadline) ServeEventsFor(10);
  Loop().onPass = nullptr;

  ASSERT_TRUE(resumedAt.has_value());
  EXPECT_LT(*resumedAt - *backAt, 2s);
  EXPECT_EQ(activeInTheSecondRun, "Y");
  EXPECT_EQ(Published("Reading"), "-17.9");
  EXPECT_EQ(window.shpOK->FillColor(), kGreen);
  EXPECT_FALSE(TheProgram().Replug().Watching());
  const QStringList lines = LogLines();
  ASSERT_EQ(lines.size(), 2) << lines.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(
      lines[0].contains(QStringLiteral(" The meter on COM1 (") + QString::fromStdString(link_) +
                        QStringLiteral(") is gone; Kestrova watches for it to come back.")));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" The meter on COM1 is back; measuring again.")));
  EXPECT_TRUE(lines[0].contains(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d "))));
}

TEST_F(ReplugTest, DoingSomethingElseWithThePortEndsTheWatching) {
  for (const char* what : {"Stop", "Start", "COM item"}) {
    SCOPED_TRACE(what);
    program_.reset();
    MainWindow& window = Window();
    MeasureUntilUnplugged();
    ASSERT_TRUE(TheProgram().Replug().Watching());
    // Nothing behind the path now: a closed terminal's number may soon be another's, and a
    // Start must find no port.
    std::filesystem::remove(link_);

    const std::string name = what;
    if (name == "Stop") QTest::mouseClick(window.cmdStop, Qt::LeftButton);
    if (name == "Start") QTest::mouseClick(window.cmdContinuous, Qt::LeftButton);  // no port
    if (name == "COM item") window.mnuCOM[2]->trigger();
    EXPECT_FALSE(TheProgram().Replug().Watching());
    // A device behind the path again changes nothing now.
    const Meter back("1800");
    PointLinkAt(back.Device());
    ServeEventsFor(1300);
    EXPECT_FALSE(Loop().Measuring());
  }
}

class ReplugThroughWrongPathTest : public ReplugTest,
                                   public ::testing::WithParamInterface<WrongCase> {};

// Unplugged, then for a while something else behind the path: the watch goes on, quietly (one
// line in the log, no box, no failed open each second), and the meter's return resumes the
// measurement as before.
TEST_P(ReplugThroughWrongPathTest, TheWatchGoesOnUntilTheMeterIsBack) {
  const WrongKind kind = GetParam().kind;
  if (!WrongThing::Meaningful(kind)) GTEST_SKIP() << "root may open any terminal";
  MainWindow& window = Window();
  MeasureUntilUnplugged();
  ASSERT_TRUE(TheProgram().Replug().Watching());

  {
    const WrongThing wrong(kind, link_);
    ServeEventsFor(2 * ReplugWatch::kLookIntervalMs + 500);
    EXPECT_TRUE(TheProgram().Replug().Watching());
    EXPECT_FALSE(Loop().Measuring());
    EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Not open"));
    EXPECT_EQ(Published("Active"), "N");
  }

  const Meter second("1800");
  PlugInAndExpectTheMeasurementBack(second);
  EXPECT_TRUE(prompter_.messages.empty());
  const QStringList lines = LogLines();
  ASSERT_EQ(lines.size(), 3) << lines.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral(" COM1 (") + QString::fromStdString(link_) +
                                QStringLiteral(") cannot be opened yet: ")))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("; Kestrova goes on watching.")));
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" The meter on COM1 is back; measuring again.")));
}

INSTANTIATE_TEST_SUITE_P(WrongPaths, ReplugThroughWrongPathTest, ::testing::ValuesIn(kWrongCases),
                         CaseName);

// When the port's own open still fails after the watch saw the device back (it went again at
// once), the watch goes on and the meter's next return is taken up.
TEST_F(ReplugTest, AnOpenThatFailsAfterTheReturnKeepsWatching) {
  MeasureUntilUnplugged();
  ASSERT_TRUE(TheProgram().Replug().Watching());

  // Told usable, but nothing is there to open.
  std::filesystem::remove(link_);
  ReplugWatch& replug = TheProgram().Replug();
  replug.present = [](const QString&) { return true; };
  replug.unusable = [](const QString&) { return QString(); };
  const Clock::time_point until = Clock::now() + 3s;
  while (prompter_.messages.empty() && Clock::now() < until) ServeEventsFor(10);
  ServeEventsFor(50);
  EXPECT_EQ(prompter_.messages.size(), 1U);  // the open said why
  EXPECT_TRUE(replug.Watching());
  EXPECT_FALSE(Loop().Measuring());

  replug.present = DevicePresent;
  replug.unusable = DeviceUnusable;
  const Meter second("1800");
  PlugInAndExpectTheMeasurementBack(second);
}

TEST_F(ReplugTest, AMeterThatIsMerelySilentIsNotWatchedFor) {
  Meter meter("1700");
  PointLinkAt(meter.Device());
  MainWindow& window = Window();
  // Two seconds and more without a count, by the clock the loop goes by.
  Clock::duration ahead{};
  Loop().clock = [&ahead] { return Clock::now() + ahead; };
  int passes = 0;
  bool watchingWhileSilent = true;
  QString statusWhileSilent;
  Loop().onPass = [&](std::optional<float>) {
    ++passes;
    if (passes == 30) meter.Silence();
    if (passes == 40) ahead += MeasurementLoop::kSilenceLimit + 1s;
    if (passes == 50) {
      watchingWhileSilent = TheProgram().Replug().Watching();
      statusWhileSilent = window.lblStatus->text();
      QTimer::singleShot(0, &window, [&window] { window.cmdStop->click(); });
    }
  };
  QTest::mouseClick(window.cmdContinuous, Qt::LeftButton);
  Loop().onPass = nullptr;
  EXPECT_EQ(passes, 51);
  EXPECT_TRUE(statusWhileSilent.startsWith(QStringLiteral("No reading received")));
  EXPECT_FALSE(watchingWhileSilent);
  EXPECT_FALSE(TheProgram().Replug().Watching());
  EXPECT_TRUE(LogLines().isEmpty());
}

// The same as a user meets it: the program and the meter simulator as processes, the simulator
// behind a fixed link that goes with it and comes back with the next one.
class Simulator final : public MeterSimulator {
 public:
  Simulator(const QString& link, const QString& count)
      : MeterSimulator({QStringLiteral("--stay"), QStringLiteral("--link"), link,
                        QStringLiteral("--count"), count, QStringLiteral("--noise"),
                        QStringLiteral("0")}) {}
};

// The path the meter's link will be at, with the quick line the levels below are read by.
QString MeterLinkIn(const ProgramFolders& folders) {
  folders.StoreSetting("ZerodBmRange2", "2519");
  folders.StoreSetting("Minus40dBmRange2", "913");
  return QDir(folders.Runtime()).filePath(QStringLiteral("ttyUSB0"));
}

// The simulator behind `link` again, at another level, and how long the program took to
// measure it ("Active" = "Y" and its level published); nothing when it did not within 5 s.
struct PluggedBack {
  std::unique_ptr<Simulator> meter;
  std::optional<Clock::duration> measuringAfter;
};

PluggedBack PlugTheMeterBack(const ProgramFolders& folders, const QString& link) {
  PluggedBack back{std::make_unique<Simulator>(link, QStringLiteral("1800")), std::nullopt};
  if (!WaitFor([&link] { return QFileInfo(link).isSymLink() && QFileInfo::exists(link); }, 5s)) {
    return back;
  }
  const Clock::time_point at = Clock::now();
  if (WaitFor(
          [&] {
            return folders.Published("Active") == "Y" && folders.Published("Reading") == "-17.9";
          },
          5s)) {
    back.measuringAfter = Clock::now() - at;
  }
  return back;
}

TEST(ReplugProcessTest, TheProgramMeasuresAgainWhenTheMeterComesBackBehindItsLink) {
  EnsureApplication();
  ProgramFolders folders;
  ASSERT_TRUE(folders.IsValid());
  const QString link = MeterLinkIn(folders);
  const QString logFile = QDir(folders.Work()).filePath(QStringLiteral("log.txt"));
  const auto linked = [&link] { return QFileInfo::exists(link); };

  auto first = std::make_unique<Simulator>(link, QStringLiteral("1700"));
  ASSERT_TRUE(WaitFor(linked, 5s));
  QProcess program;
  ASSERT_TRUE(folders.Start(program,
                            {QStringLiteral("--start"), QStringLiteral("--print-boxes"),
                             QStringLiteral("--log-to"), logFile},
                            {QStringLiteral("KESTROVA_COM1=") + link}));
  ASSERT_TRUE(WaitFor([&] { return folders.Published("Reading") == "-20.4"; }, 10s));
  EXPECT_EQ(folders.Published("Active"), "Y");

  first.reset();  // unplugged: the device and its link are gone
  EXPECT_TRUE(WaitFor([&] { return folders.Published("Active") == "N"; }, 3s));

  const PluggedBack second = PlugTheMeterBack(folders, link);
  ASSERT_TRUE(second.measuringAfter.has_value());
  EXPECT_LT(*second.measuringAfter, 2s);
  const auto logLines = [&logFile] {
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly)) return QStringList();
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  };
  EXPECT_TRUE(WaitFor([&] { return logLines().size() == 2; }, 2s))
      << logLines().join(QStringLiteral(" | ")).toStdString();

  program.terminate();
  ASSERT_TRUE(program.waitForFinished(5000));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(folders.Published("Active"), "N");
  EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()), QString());  // no box came
}

class ReplugProcessThroughWrongPathTest : public ::testing::TestWithParam<WrongCase> {};

// The same through the program as a user runs it: for four seconds the wrong thing behind the
// path, then the simulator back behind it.
TEST_P(ReplugProcessThroughWrongPathTest, TheProgramMeasuresAgainWhenTheMeterIsBack) {
  const WrongKind kind = GetParam().kind;
  if (!WrongThing::Meaningful(kind)) GTEST_SKIP() << "root may open any terminal";
  EnsureApplication();
  ProgramFolders folders;
  ASSERT_TRUE(folders.IsValid());
  const QString link = MeterLinkIn(folders);
  const auto linked = [&link] { return QFileInfo(link).isSymLink() && QFileInfo::exists(link); };

  auto first = std::make_unique<Simulator>(link, QStringLiteral("1700"));
  ASSERT_TRUE(WaitFor(linked, 5s));
  QProcess program;
  ASSERT_TRUE(folders.Start(program, {QStringLiteral("--start"), QStringLiteral("--print-boxes")},
                            {QStringLiteral("KESTROVA_COM1=") + link}));
  ASSERT_TRUE(WaitFor([&] { return folders.Published("Reading") == "-20.4"; }, 10s));
  first.reset();
  ASSERT_TRUE(WaitFor([&] { return folders.Published("Active") == "N"; }, 3s));
  {
    const WrongThing wrong(kind, link.toStdString());
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(folders.Published("Active"), "N");
  }

  const PluggedBack second = PlugTheMeterBack(folders, link);
  ASSERT_TRUE(second.measuringAfter.has_value());
  EXPECT_LT(*second.measuringAfter, 3s);
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(5000));
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()), QString());  // no box came
}

INSTANTIATE_TEST_SUITE_P(WrongPaths, ReplugProcessThroughWrongPathTest,
                         ::testing::ValuesIn(kWrongCases), CaseName);

}  // namespace
}  // namespace kestrova::testing
