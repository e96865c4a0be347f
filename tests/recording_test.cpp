// Recording the readings as the program runs it: the menu flow, what it refuses with one message
// naming the file, and failed writes while the measurement goes on. The recorder's own cases are
// in reading_recorder_test.cpp.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "base/number_text.h"
#include "measure/measurement_loop.h"
#include "measure/publication.h"
#include "measure/published_reading.h"
#include "record/reading_recorder.h"
#include "record/record_interval.h"
#include "record/record_options_dialog.h"
#include "record/recording_control.h"
#include "support/app_fixture.h"
#include "support/file_size_limit.h"
#include "support/program_process.h"
#include "support/pseudo_terminal.h"
#include "support/sample_reading.h"
#include "support/watched_store.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

QStringList Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(file.readAll());
  QStringList lines = text.split(QLatin1Char('\n'));
  // A recording ends every line, so the text ends in an empty piece; anything else is torn.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

class RecordingControlTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    control_ = std::make_unique<RecordingControl>(*context_);
    // The options step answered as a user who takes what it shows.
    control_->AskIntervalWith(
        [](const RecordInterval& current, const QString&) { return current; });
  }
  void TearDown() override {
    control_.reset();
    AppFixture::TearDown();
  }
  std::unique_ptr<RecordingControl> control_;
};

TEST_F(RecordingControlTest, MenuAsksForTheFileAddsCsvAndStopsOnTheSecondChoice) {
  QSignalSpy changes(control_.get(), &RecordingControl::RecordingChanged);
  prompter_.fileChoices.push_back(WorkPath(QStringLiteral("bench run")));
  control_->Toggle();
  ASSERT_EQ(prompter_.fileDialogs.size(), 1u);
  EXPECT_TRUE(prompter_.fileDialogs[0].save);
  EXPECT_EQ(prompter_.fileDialogs[0].filter, QStringLiteral("CSV files (*.csv)|*.csv"));
  EXPECT_TRUE(control_->IsRecording());
  EXPECT_EQ(control_->FilePath(), WorkPath(QStringLiteral("bench run.csv")));
  control_->Record(Reading(1700, -20.4f));

  control_->Toggle();
  EXPECT_FALSE(control_->IsRecording());
  EXPECT_EQ(prompter_.fileDialogs.size(), 1u);  // stopping asks nothing
  control_->Record(Reading(1800, -19.9f));      // not recording: nothing written
  EXPECT_EQ(Lines(control_->FilePath()).size(), 2);
  ASSERT_EQ(changes.size(), 2);
  EXPECT_EQ(changes[0][0].toBool(), true);
  EXPECT_EQ(changes[1][0].toBool(), false);
  EXPECT_TRUE(prompter_.messages.empty());

  // The next recording's dialog opens in the last one's folder.
  control_->Toggle();
  EXPECT_EQ(prompter_.fileDialogs.back().folder, QDir(workDir_).absolutePath());
}

TEST_F(RecordingControlTest, CancelledDialogLeavesTheTickClear) {
  QSignalSpy changes(control_.get(), &RecordingControl::RecordingChanged);
  prompter_.fileChoices.push_back(std::nullopt);
  control_->Toggle();
  EXPECT_FALSE(control_->IsRecording());
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0][0].toBool(), false);
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST_F(RecordingControlTest, SuffixIsAddedOnlyWhenMissing) {
  struct Case {
    const char* chosen;
    const char* used;
  };
  for (const Case c : {Case{"/r/run", "/r/run.csv"}, Case{"/r/run.csv", "/r/run.csv"},
                       Case{"/r/RUN.CSV", "/r/RUN.CSV"}, Case{"/r/run.txt", "/r/run.txt.csv"},
                       Case{"/r/run.csv.bak", "/r/run.csv.bak.csv"}}) {
    EXPECT_EQ(WithCsvSuffix(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.used));
  }
}

// Answers the options dialog once it shows: `answer` clicks in it.
void WhenOptionsShow(std::function<void(RecordOptionsDialog&)> answer) {
  QTimer::singleShot(0, [answer = std::move(answer)] {
    auto* dialog = qobject_cast<RecordOptionsDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      ADD_FAILURE() << "no options dialog";
      return;
    }
    answer(*dialog);
  });
}

TEST_F(RecordingControlTest, TheOptionsAreAskedAfterTheFileAndRemembered) {
  control_->AskIntervalWith(AskRecordInterval);  // the real dialog
  QSignalSpy changes(control_.get(), &RecordingControl::RecordingChanged);
  prompter_.fileChoices.push_back(WorkPath(QStringLiteral("run")));
  QString shownFile;
  WhenOptionsShow([&shownFile](RecordOptionsDialog& dialog) {
    EXPECT_TRUE(dialog.optEveryReading->isChecked());  // nothing stored yet
    shownFile = dialog.findChild<QLabel*>(QStringLiteral("lblRecordFile"))->text();
    QTest::mouseClick(dialog.optLevelChanges, Qt::LeftButton);
    QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
  });
  control_->Toggle();
  EXPECT_EQ(shownFile, QStringLiteral("Record to %1:").arg(WorkPath(QStringLiteral("run.csv"))));
  ASSERT_TRUE(control_->IsRecording());
  EXPECT_EQ(Setting("RecordInterval"), "changes");
  // Only the readings whose level differs from the last one recorded.
  for (const float level : {-20.4f, -20.4f, -20.41f, -20.5f, -20.5f, -20.4f}) {
    control_->Record(Reading(1700, level));
  }
  control_->Toggle();
  const QStringList lines = Lines(WorkPath(QStringLiteral("run.csv")));
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",-20.4,2,quick,0.0,")));
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",-20.5,2,quick,0.0,")));
  EXPECT_TRUE(lines[3].endsWith(QStringLiteral(",-20.4,2,quick,0.0,")));

  // The next time the dialog shows the last choice; Cancel there records nothing.
  prompter_.fileChoices.push_back(WorkPath(QStringLiteral("next")));
  WhenOptionsShow([](RecordOptionsDialog& dialog) {
    EXPECT_TRUE(dialog.optLevelChanges->isChecked());
    QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
  });
  control_->Toggle();
  EXPECT_FALSE(control_->IsRecording());
  EXPECT_FALSE(QFile::exists(WorkPath(QStringLiteral("next.csv"))));
  EXPECT_EQ(Setting("RecordInterval"), "changes");
  ASSERT_EQ(changes.size(), 3);
  EXPECT_EQ(changes[2][0].toBool(), false);
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST_F(RecordingControlTest, TheOptionsDialogShowsAndGivesEachChoice) {
  using Kind = RecordInterval::Kind;
  for (const RecordInterval interval :
       {RecordInterval{Kind::EveryReading}, RecordInterval{Kind::LevelChanges},
        RecordInterval{Kind::Seconds, 1}, RecordInterval{Kind::Seconds, 30}}) {
    SCOPED_TRACE(RecordIntervalText(interval));
    RecordOptionsDialog dialog(interval, QStringLiteral("/r/run.csv"));
    EXPECT_EQ(dialog.Chosen(), interval);
    // The number of seconds is for "every N seconds" only.
    EXPECT_EQ(dialog.txtSeconds->isEnabled(), dialog.optEveryNSeconds->isChecked());
  }
  RecordOptionsDialog dialog({}, QStringLiteral("/r/run.csv"));
  dialog.optEveryNSeconds->setChecked(true);
  EXPECT_TRUE(dialog.txtSeconds->isEnabled());
  dialog.txtSeconds->setValue(5);
  EXPECT_EQ(dialog.Chosen(), (RecordInterval{Kind::Seconds, 5}));
  dialog.txtSeconds->setValue(1);  // below its range: "once a second" is the choice for that
  EXPECT_EQ(dialog.Chosen(), (RecordInterval{Kind::Seconds, 2}));
}

// Each refusal at the start is one message naming the file and why, and nothing records.
TEST_F(RecordingControlTest, ARefusedFileIsOneMessageNamingTheFile) {
  ASSERT_EQ(::mkfifo(WorkPath(QStringLiteral("fifo.csv")).toLocal8Bit().constData(), 0600), 0);
  WriteWorkFile(QStringLiteral("other.csv"), "name,value\nx,1\n");
  struct Case {
    QString path;
    const char* reason;
  };
  const Case cases[] = {
      {QStringLiteral("/dev/full"), "It is not a regular file"},
      {WorkPath(QStringLiteral("fifo.csv")), "It is not a regular file"},
      {WorkPath(QStringLiteral("other.csv")),
       "It holds something else: its first line is not the column line of a recording"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    prompter_.messages.clear();
    QSignalSpy changes(control_.get(), &RecordingControl::RecordingChanged);
    EXPECT_FALSE(control_->Start(c.path));
    EXPECT_FALSE(control_->IsRecording());
    EXPECT_TRUE(changes.isEmpty());
    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_EQ(prompter_.messages[0].text,
              QStringLiteral("Kestrova cannot record the readings to %1:\r\n%2.")
                  .arg(c.path, QString::fromUtf8(c.reason)));
    EXPECT_EQ(prompter_.messages[0].buttons, PromptButtons::Ok);
    EXPECT_EQ(prompter_.messages[0].icon, PromptIcon::Exclamation);
  }
  EXPECT_EQ(ReadWorkFile(QStringLiteral("other.csv")), "name,value\nx,1\n");
}

// The recording as the program runs it: chosen from the Tools menu, fed by the measurement loop
// through a pseudo-terminal, one line per published "Reading" with its level; a write that
// fails mid-run stops the recording with one message while the loop goes on measuring.
class RecordingWhileMeasuringTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(pty_.IsOpen());
    PointComAt(1, pty_.DevicePath());
    WriteDefaultCalFile();
    StoreSetting("ZerodBmRange2", "2519");
    StoreSetting("Minus40dBmRange2", "913");
    counting_ = std::make_unique<WatchedStore>(*store_);
    context_ = std::make_unique<AppContext>(*counting_, prompter_);
    context_->endProgram = [this] { ++endProgramCalls_; };
  }
  void TearDown() override {
    AppFixture::TearDown();
    counting_.reset();
  }

  // Runs the loop for `passes` passes, calling `perPass` after each; the meter sends a line
  // every 5 ms while the port is open, also during the loop's waits.
  void Measure(int passes, const std::function<void(int pass)>& perPass) {
    MainWindow& window = Window();
    window.show();
    int pass = 0;
    Loop().onPass = [&](std::optional<float>) {
      perPass(++pass);
      if (pass == passes) QTimer::singleShot(0, &window, [&window] { window.cmdStop->click(); });
    };
    std::jthread meter([this](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        if (pty_.HeldOpenBy(0)) pty_.Write("\r\n1700 x");
        std::this_thread::sleep_for(5ms);
      }
    });
    QTest::mouseClick(window.cmdContinuous, Qt::LeftButton);
    Loop().onPass = nullptr;
  }

  // Chooses Tools > Record readings..., answering the save dialog with `name` and taking the
  // options as they are shown.
  void ChooseRecord(const QString& name) {
    prompter_.fileChoices.push_back(WorkPath(name));
    TheProgram().Recording().AskIntervalWith(
        [](const RecordInterval& current, const QString&) { return current; });
    Window().mnuRecord->trigger();
  }

  PseudoTerminal pty_;
  std::unique_ptr<WatchedStore> counting_;
};

// The longest the window thread went without serving its events while this watch lived: a timer
// on it notes the gap between each two of its ticks.
class WindowThreadWatch {
 public:
  WindowThreadWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const steady_clock::time_point now = steady_clock::now();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    timer_.start(5);
  }
  milliseconds Longest() const { return duration_cast<milliseconds>(longest_); }

 private:
  QTimer timer_;
  steady_clock::time_point last_ = steady_clock::now();
  steady_clock::duration longest_{};
};

TEST_F(RecordingWhileMeasuringTest, AFifoIsRefusedAndNothingWaits) {
  const QString fifo = WorkPath(QStringLiteral("x.csv"));
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  // Watched from a few passes in, once the port is open and the window painted.
  std::optional<WindowThreadWatch> watch;
  milliseconds longest{};
  int passesAfter = 0;
  Measure(150, [&](int pass) {
    if (pass == 10) watch.emplace();
    if (pass == 20) ChooseRecord(QStringLiteral("x.csv"));
    if (pass > 20) ++passesAfter;
    if (pass == 150) longest = watch->Longest();
  });
  EXPECT_LT(longest, 100ms);
  EXPECT_FALSE(TheProgram().Recording().IsRecording());
  EXPECT_FALSE(Window().mnuRecord->isChecked());
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(
      prompter_.messages[0].text,
      QStringLiteral("Kestrova cannot record the readings to %1:\r\nIt is not a regular file.")
          .arg(fifo));
  EXPECT_GE(passesAfter, 130);
  EXPECT_EQ(Window().lblDBM->text(), QStringLiteral("-20.4dBm"));
  EXPECT_EQ(Published("Active"), "N");
}

// A disk whose every force takes 800 ms: the lines still go out as they come, the measurement
// keeps its pace, and the forces go on beside it.
TEST_F(RecordingWhileMeasuringTest, ASlowDiskNeverHoldsUpTheMeasurement) {
  // Shared with the forcing thread, which may outlive this test's own frame.
  const auto forces = std::make_shared<std::atomic<int>>(0);
  TheProgram().Recording().Recorder().UseSync([forces](AppendFile& file) {
    std::this_thread::sleep_for(800ms);
    ++*forces;
    return file.Sync();
  });
  ChooseRecord(QStringLiteral("slow.csv"));
  ASSERT_TRUE(TheProgram().Recording().IsRecording());
  // The warm-up's levels are the store's alone: the file holds the real readings.
  std::size_t published = 0;
  const QMetaObject::Connection counting =
      QObject::connect(&TheProgram().Published(), &Publication::ReadingPublished, &Window(),
                       [&published](const PublishedReading& reading) {
                         if (reading.real) ++published;
                       });
  std::optional<WindowThreadWatch> watch;
  milliseconds longest{};
  steady_clock::time_point started = steady_clock::now();
  bool stopping = false;
  // Passes until three seconds have gone, however fast the machine measures; watched from a
  // few passes in, once the port is open and the window painted.
  Measure(1'000'000, [&](int pass) {
    if (pass == 10) watch.emplace();
    if (!stopping && pass > 10 && steady_clock::now() - started > 3s) {
      stopping = true;
      longest = watch->Longest();
      QTimer::singleShot(0, &Window(), [this] { Window().cmdStop->click(); });
    }
  });
  QObject::disconnect(counting);
  EXPECT_LT(longest, 100ms);
  EXPECT_GE(forces->load(), 2);
  EXPECT_TRUE(TheProgram().Recording().IsRecording());
  EXPECT_TRUE(prompter_.messages.empty());
  EXPECT_EQ(Lines(WorkPath(QStringLiteral("slow.csv"))).size(),
            static_cast<qsizetype>(published) + 1);
  // Stopping waits for the last force, and it went well.
  Window().mnuRecord->trigger();
  EXPECT_FALSE(TheProgram().Recording().IsRecording());
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST(RecordingProcessTest, AWriteToAGoneReaderIsAnErrorNotTheEnd) {
  EnsureApplication();
  ASSERT_TRUE(QFile::exists(DrivenProgramPath())) << DrivenProgramPath().toStdString();
  ProgramFolders folders;
  ASSERT_TRUE(folders.IsValid());
  QProcess process;
  ASSERT_TRUE(folders.Start(process, {}));
  const qint64 pid = process.processId();
  // Start-up publishes "Active" = "N" once the program has set itself up.
  const steady_clock::time_point deadline = steady_clock::now() + 20s;
  while (folders.Published("Active") != "N" && steady_clock::now() < deadline) {
    process.waitForFinished(10);
  }
  // The system's own record of the signals the process ignores, in hexadecimal.
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  ASSERT_TRUE(status.open(QIODevice::ReadOnly));
  quint64 ignored = 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("SigIgn:")) ignored = line.mid(7).trimmed().toULongLong(nullptr, 16);
  }
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  EXPECT_TRUE(process.waitForFinished(5000));
  EXPECT_NE(ignored & (quint64{1} << (SIGPIPE - 1)), 0u) << std::hex << ignored;
}

TEST_F(RecordingWhileMeasuringTest, EveryPublishedReadingIsOneLine) {
  RecordingControl& recording = TheProgram().Recording();
  std::size_t publishedBefore = 0;
  std::size_t publishedWhileRecording = 0;
  Measure(120, [&](int pass) {
    if (pass == 20) {
      publishedBefore = counting_->Values("Reading").size();
      ChooseRecord(QStringLiteral("run"));
    }
    if (pass == 100) {
      Window().mnuRecord->trigger();  // stops
      publishedWhileRecording = counting_->Values("Reading").size() - publishedBefore;
    }
  });
  EXPECT_FALSE(recording.IsRecording());
  EXPECT_FALSE(Window().mnuRecord->isChecked());
  const QStringList lines = Lines(WorkPath(QStringLiteral("run.csv")));
  ASSERT_GT(publishedWhileRecording, 50u);
  ASSERT_EQ(lines.size(), static_cast<qsizetype>(publishedWhileRecording) + 1);
  EXPECT_EQ(lines[0], QStringLiteral("time,count,level_dbm,range,calibration,offset_db,limit"));
  for (std::size_t i = 0; i < publishedWhileRecording; ++i) {
    const QStringList fields = lines[static_cast<qsizetype>(i) + 1].split(QLatin1Char(','));
    ASSERT_EQ(fields.size(), 7);
    EXPECT_EQ(fields[2].toStdString(), counting_->Values("Reading")[publishedBefore + i]);
    EXPECT_EQ(fields[3], QStringLiteral("2"));
    EXPECT_EQ(fields[4], QStringLiteral("quick"));
  }
  EXPECT_EQ(lines.back().split(QLatin1Char(','))[2], QStringLiteral("-20.4"));
}

TEST_F(RecordingWhileMeasuringTest, TheTickFollowsTheRecordingAndItGoesOnAcrossStopAndStart) {
  const QString caption = Window().windowTitle();
  ChooseRecord(QStringLiteral("both.csv"));
  EXPECT_TRUE(Window().mnuRecord->isChecked());
  // The caption names the file while it records.
  EXPECT_EQ(Window().windowTitle(), caption + QStringLiteral(" - recording both.csv"));
  Measure(30, [](int) {});
  Measure(30, [](int) {});
  EXPECT_TRUE(TheProgram().Recording().IsRecording());
  // The column line, then the lines of both runs (the first pass may publish nothing).
  EXPECT_GE(Lines(WorkPath(QStringLiteral("both.csv"))).size(), 55);
  Window().mnuRecord->trigger();
  EXPECT_EQ(Window().windowTitle(), caption);
}

TEST_F(RecordingWhileMeasuringTest, FailedWriteStopsTheRecordingTheLoopGoesOn) {
  ChooseRecord(QStringLiteral("run.csv"));
  ASSERT_TRUE(TheProgram().Recording().IsRecording());
  // The settings files stay far below the limit; the recording reaches it in about 40 lines.
  FileSizeLimit limit(2048);
  ASSERT_TRUE(limit.Active());
  int passesAfterFailure = 0;
  Measure(150, [&](int) {
    if (!TheProgram().Recording().IsRecording()) {
      limit.Lift();
      ++passesAfterFailure;
    }
  });
  limit.Lift();

  EXPECT_FALSE(TheProgram().Recording().IsRecording());
  EXPECT_FALSE(Window().mnuRecord->isChecked());
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text,
            QStringLiteral("Recording stopped: the readings could not be written to %1:\r\n"
                           "File too large.\r\nThe measurement goes on.")
                .arg(WorkPath(QStringLiteral("run.csv"))));
  EXPECT_GT(passesAfterFailure, 10);
  EXPECT_EQ(Window().lblDBM->text(), QStringLiteral("-20.4dBm"));
  // What reached the file is whole lines.
  const QStringList lines = Lines(WorkPath(QStringLiteral("run.csv")));
  EXPECT_GT(lines.size(), 10);
  for (const QString& line : lines.mid(1)) {
    EXPECT_EQ(line.split(QLatin1Char(',')).size(), 7) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(",2,quick,0.0,"))) << line.toStdString();
  }
}

}  // namespace
}  // namespace kestrova::testing
