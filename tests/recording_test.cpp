// Recording the readings: the CSV line and its local time, the file a recording leaves, the
// forces to disk, failed writes (a full device, a file grown past its limit, a removed file),
// and the menu flow with its one message while the measurement goes on.
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "base/number_text.h"
#include "measure/measurement_loop.h"
#include "measure/published_reading.h"
#include "record/reading_recorder.h"
#include "record/recording_control.h"
#include "support/app_fixture.h"
#include "support/pseudo_terminal.h"
#include "support/watched_store.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

system_clock::time_point Utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
         milliseconds{ms};
}

// Sets TZ for one test and puts the previous zone back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> previous_;
};

PublishedReading Reading(float count, float level, int range = 2, bool full = false) {
  PublishedReading reading;
  reading.time = system_clock::now();
  reading.rawCount = count;
  reading.levelDbm = level;
  reading.levelText = ApplyNumberPattern(level, NumberPattern::Level);
  reading.range = range;
  reading.fullCalibration = full;
  return reading;
}

QStringList Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(file.readAll());
  QStringList lines = text.split(QLatin1Char('\n'));
  // A recording ends every line, so the text ends in an empty piece; anything else is torn.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

TEST(RecordingText, LocalTimeHasMillisecondsAndTheOffset) {
  struct Case {
    const char* zone;
    system_clock::time_point time;
    const char* expected;
  };
  const Case cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2026, 12, 21, 13, 3, 7, 125),
       "2026-12-21T14:03:07.125+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2026, 7, 1, 12, 0, 0, 0), "2026-07-01T14:00:00.000+02:00"},
      {"UTC0", Utc(2026, 1, 1, 0, 0, 0, 999), "2026-01-01T00:00:00.999+00:00"},
      // West of Greenwich across the turn of the year.
      {"EST5EDT,M3.2.0,M11.1.0", Utc(2026, 1, 1, 3, 30, 0, 500), "2025-12-31T22:30:00.500-05:00"},
      // Offsets with minutes, east, into the next year and across a month end.
      {"IST-5:30", Utc(2026, 12, 31, 20, 0, 0, 1), "2027-01-01T01:30:00.001+05:30"},
      {"NPT-5:45", Utc(2026, 2, 28, 23, 59, 59, 0), "2026-03-01T05:44:59.000+05:45"},
      {"NST3:30", Utc(2026, 3, 1, 1, 0, 0, 0), "2026-02-28T21:30:00.000-03:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    TimeZone zone(c.zone);
    EXPECT_EQ(LocalIsoTimeText(c.time), c.expected);
  }
  // Below a millisecond the time is cut, not rounded: the line never lies ahead of the reading.
  TimeZone zone("UTC0");
  EXPECT_EQ(LocalIsoTimeText(Utc(2026, 5, 5, 5, 5, 5, 125) + 999us),
            "2026-05-05T05:05:05.125+00:00");
}

TEST(RecordingText, LineHasCountLevelRangeAndCalibration) {
  TimeZone zone("UTC0");
  struct Case {
    float count;
    float level;
    int range;
    bool full;
    const char* fields;  // after the time
  };
  const Case cases[] = {
      {2519.0f, 0.0f, 1, false, ",2519,0.0,1,quick"},
      {1700.0f, -20.36f, 2, true, ",1700,-20.4,2,full"},
      {913.5f, -40.04f, 3, false, ",913.5,-40.0,3,quick"},  // never "-0.0"-like or a comma
      {12.0f, -0.04f, 4, true, ",12,0.0,4,full"},
      {3100.0f, 12.25f, 4, false, ",3100,12.3,4,quick"},  // halves away from zero
      {40.0f, -79.96f, 1, true, ",40,-80.0,1,full"},
  };
  for (const Case& c : cases) {
    PublishedReading reading = Reading(c.count, c.level, c.range, c.full);
    reading.time = Utc(2026, 12, 21, 14, 3, 7, 125);
    EXPECT_EQ(RecordingLine(reading),
              std::string("2026-12-21T14:03:07.125+00:00") + c.fields + "\n");
  }
}

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  // A clock the test moves by hand.
  ReadingRecorder::SteadyClock Clock() {
    return [this] { return steady_clock::time_point{} + now_; };
  }

  QTemporaryDir dir_;
  milliseconds now_{1'000'000};
};

TEST_F(RecorderTest, NewFileGetsTheColumnLineAnExistingOneIsAppendedTo) {
  // A name beyond ASCII reaches the file system as it is.
  const QString path = Path(QStringLiteral("Messung ü Ω.csv"));
  {
    ReadingRecorder recorder(Clock());
    ASSERT_FALSE(recorder.Open(path.toStdString()));
    EXPECT_FALSE(recorder.Append(Reading(1700, -20.4f)));
    EXPECT_FALSE(recorder.Append(Reading(1701, -20.3f, 3, true)));
    // Each line is with the operating system before Append returns: another reader sees it.
    EXPECT_EQ(Lines(path).size(), 3);
  }
  {
    ReadingRecorder recorder(Clock());
    ASSERT_FALSE(recorder.Open(path.toStdString()));
    EXPECT_FALSE(recorder.Append(Reading(1702, -20.2f)));
    EXPECT_FALSE(recorder.Close());
  }
  const QStringList lines = Lines(path);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QStringLiteral("time,count,level_dbm,range,calibration"));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",1700,-20.4,2,quick"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",1701,-20.3,3,full"))) << lines[2].toStdString();
  EXPECT_TRUE(lines[3].endsWith(QStringLiteral(",1702,-20.2,2,quick"))) << lines[3].toStdString();

  // An empty file counts as new.
  const QString empty = Path(QStringLiteral("empty.csv"));
  QFile(empty).open(QIODevice::WriteOnly);
  ReadingRecorder recorder(Clock());
  ASSERT_FALSE(recorder.Open(empty.toStdString()));
  EXPECT_EQ(Lines(empty), QStringList{QStringLiteral("time,count,level_dbm,range,calibration")});
}

TEST_F(RecorderTest, ForcesToDiskAboutOnceASecond) {
  ReadingRecorder recorder(Clock());
  ASSERT_FALSE(recorder.Open(Path(QStringLiteral("r.csv")).toStdString()));
  EXPECT_EQ(recorder.Syncs(), 1u);  // the new file and its column line
  struct Step {
    milliseconds at;  // since the open
    bool append;      // else the idle timer's SyncIfDue
    std::uint64_t syncs;
  };
  const Step steps[] = {
      {200ms, true, 1},
      {999ms, true, 1},
      {1000ms, true, 2},
      {1500ms, false, 2},
      // Nothing written since the last force: the idle call has nothing to do.
      {2500ms, false, 2},
      {2600ms, true, 3},
      {2700ms, true, 3},
      {3599ms, false, 3},
      // A pause in the readings: the idle call forces the last lines.
      {3600ms, false, 4},
      {9000ms, false, 4},
  };
  const milliseconds opened = now_;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at.count());
    now_ = opened + step.at;
    EXPECT_FALSE(step.append ? recorder.Append(Reading(1700, -20.4f)) : recorder.SyncIfDue());
    EXPECT_EQ(recorder.Syncs(), step.syncs);
  }
}

TEST_F(RecorderTest, OpenFailuresNameTheirCause) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder.csv")));
  struct Case {
    std::string path;
    std::errc error;
  };
  const Case cases[] = {
      {Path(QStringLiteral("missing/r.csv")).toStdString(), std::errc::no_such_file_or_directory},
      {Path(QStringLiteral("folder.csv")).toStdString(), std::errc::is_a_directory},
      // A full device: the column line cannot be written.
      {"/dev/full", std::errc::no_space_on_device},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ReadingRecorder recorder(Clock());
    EXPECT_EQ(recorder.Open(c.path), std::make_error_code(c.error));
    EXPECT_FALSE(recorder.IsOpen());
  }
}

// Lets this process write files up to `bytes` long and no further, as a full disk would: the
// write that crosses the limit is cut short and the next one fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // fail the write, do not end the process
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() { Lift(); }
  void Lift() {
    if (!active_) return;
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
    active_ = false;
  }
  bool Active() const { return active_; }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = SIG_DFL;
  bool active_ = false;
};

TEST_F(RecorderTest, WriteThatFailsIsReportedAndLeavesNoTornLine) {
  const QString path = Path(QStringLiteral("r.csv"));
  ReadingRecorder recorder(Clock());
  ASSERT_FALSE(recorder.Open(path.toStdString()));
  std::error_code error;
  {
    // Room for the column line and a little more than two lines.
    const std::string line = RecordingLine(Reading(1700, -20.4f));
    FileSizeLimit limit(kRecordingHeader.size() + 2 * line.size() + line.size() / 2);
    ASSERT_TRUE(limit.Active());
    for (int i = 0; i < 10 && !error; ++i) error = recorder.Append(Reading(1700, -20.4f));
  }
  EXPECT_EQ(error, std::make_error_code(std::errc::file_too_large));
  EXPECT_FALSE(recorder.IsOpen());
  EXPECT_EQ(recorder.LinesWritten(), 2u);
  const QStringList lines = Lines(path);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines.back().endsWith(QStringLiteral(",1700,-20.4,2,quick")));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().endsWith('\n'));
}

TEST_F(RecorderTest, RemovedFileIsReportedAtTheNextForce) {
  const QString path = Path(QStringLiteral("r.csv"));
  ReadingRecorder recorder(Clock());
  ASSERT_FALSE(recorder.Open(path.toStdString()));
  EXPECT_FALSE(recorder.Append(Reading(1700, -20.4f)));
  ASSERT_TRUE(QFile::remove(path));
  // Writes to the removed file still succeed; they reach nothing the user can open.
  EXPECT_FALSE(recorder.Append(Reading(1700, -20.4f)));
  now_ += 1s;
  EXPECT_EQ(recorder.Append(Reading(1700, -20.4f)),
            std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_FALSE(recorder.IsOpen());
}

class RecordingControlTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    control_ = std::make_unique<RecordingControl>(prompter_);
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

TEST_F(RecordingControlTest, FullDeviceAtTheStartIsOneMessageNamingTheFile) {
  QSignalSpy changes(control_.get(), &RecordingControl::RecordingChanged);
  EXPECT_FALSE(control_->Start(QStringLiteral("/dev/full")));
  EXPECT_FALSE(control_->IsRecording());
  EXPECT_TRUE(changes.isEmpty());
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text,
            QStringLiteral("Kestrova cannot record the readings to /dev/full:\r\n"
                           "No space left on device."));
  EXPECT_EQ(prompter_.messages[0].buttons, PromptButtons::Ok);
  EXPECT_EQ(prompter_.messages[0].icon, PromptIcon::Exclamation);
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

  // Chooses Tools > Record readings..., answering the save dialog with `name`.
  void ChooseRecord(const QString& name) {
    prompter_.fileChoices.push_back(WorkPath(name));
    Window().mnuRecord->trigger();
  }

  PseudoTerminal pty_;
  std::unique_ptr<WatchedStore> counting_;
};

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
  EXPECT_EQ(lines[0], QStringLiteral("time,count,level_dbm,range,calibration"));
  for (std::size_t i = 0; i < publishedWhileRecording; ++i) {
    const QStringList fields = lines[static_cast<qsizetype>(i) + 1].split(QLatin1Char(','));
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[2].toStdString(), counting_->Values("Reading")[publishedBefore + i]);
    EXPECT_EQ(fields[3], QStringLiteral("2"));
    EXPECT_EQ(fields[4], QStringLiteral("quick"));
  }
  EXPECT_EQ(lines.back().split(QLatin1Char(','))[2], QStringLiteral("-20.4"));
}

TEST_F(RecordingWhileMeasuringTest, TheTickFollowsTheRecordingAndItGoesOnAcrossStopAndStart) {
  ChooseRecord(QStringLiteral("both.csv"));
  EXPECT_TRUE(Window().mnuRecord->isChecked());
  Measure(30, [](int) {});
  Measure(30, [](int) {});
  EXPECT_TRUE(TheProgram().Recording().IsRecording());
  // The column line, then the lines of both runs (the first pass may publish nothing).
  EXPECT_GE(Lines(WorkPath(QStringLiteral("both.csv"))).size(), 55);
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
    EXPECT_EQ(line.split(QLatin1Char(',')).size(), 5) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(",2,quick"))) << line.toStdString();
  }
}

}  // namespace
}  // namespace kestrova::testing
