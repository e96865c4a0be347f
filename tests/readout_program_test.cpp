// The readout through the real program: a pseudo-terminal meter, Start clicked on the main
// window, the offsets, the relative reading, the statistics and the limits checked in the store,
// the windows, the message log and what the recording and the trend are given.
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "kestrova_version.h"
#include "log/message_log_window.h"
#include "measure/publication.h"
#include "readout/readout_monitor.h"
#include "readout/readout_window.h"
#include "record/recording_control.h"
#include "support/app_fixture.h"
#include "support/pseudo_terminal.h"
#include "support/watched_store.h"
#include "trend/trend_window.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

// The passes of the first run whose smoothing still holds start-up's zeros.
constexpr std::size_t kWarmUpPasses = 8;

class ReadoutProgramTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(pty_.IsOpen());
    PointComAt(1, pty_.DevicePath());
    WriteDefaultCalFile();
    NewRun();
  }
  void TearDown() override {
    AppFixture::TearDown();
    watched_.reset();
  }

  // A program as a user starts it, on a store that keeps every published entry; the store's
  // entries stay. By the start-up quick line (666 counts at 0 dBm, 266 at -40) a count is
  // (count - 666) / 10 dBm: 466 is -20.0.
  void NewRun() {
    program_.reset();
    watched_ = std::make_unique<WatchedStore>(*store_);
    context_ = std::make_unique<AppContext>(*watched_, prompter_);
    context_->endProgram = [this] { ++endProgramCalls_; };
    Window().show();
    real_.clear();
    QObject::connect(&TheProgram().Published(), &Publication::ReadingPublished, &Window(),
                     [this](const PublishedReading& reading) {
                       if (reading.real) real_.push_back(reading);
                     });
  }

  // One Start: the meter sends each stage's count for its passes (the last stage's until the
  // loop has ended), then Stop is clicked. `atPass` runs after the given passes, in the yield.
  struct Stage {
    std::string count;  // empty: the meter is silent
    int passes;
  };
  void Measure(const std::vector<Stage>& stages, std::map<int, std::function<void()>> atPass = {}) {
    MainWindow& window = Window();
    std::mutex mutex;
    std::string line;
    auto send = [&](const std::string& count) {
      std::lock_guard lock(mutex);
      line = count.empty() ? std::string() : "\r\n" + count + " x";
    };
    send(stages.front().count);
    int pass = 0;
    int total = 0;
    std::map<int, std::string> changes;
    for (const Stage& stage : stages) {
      changes[total] = stage.count;
      total += stage.passes;
    }
    Loop().onPass = [&](std::optional<float>) {
      ++pass;
      if (const auto change = changes.find(pass); change != changes.end()) send(change->second);
      if (const auto action = atPass.find(pass); action != atPass.end()) {
        QTimer::singleShot(0, &window, action->second);
      }
      // A loop that ends by itself (no count at all) needs no Stop, and the next run none.
      if (pass == total && !context_->state.StopRequested)
        QTimer::singleShot(0, &window, [&window] { window.cmdStop->click(); });
    };
    std::jthread meter([&](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        std::string now;
        {
          std::lock_guard lock(mutex);
          now = line;
        }
        if (!now.empty() && pty_.HeldOpenBy(0)) pty_.Write(now);
        std::this_thread::sleep_for(5ms);
      }
    });
    QTest::mouseClick(window.cmdContinuous, Qt::LeftButton);
    Loop().onPass = nullptr;
  }

  // Types the text over the box's and presses Enter, as a user does.
  static void Type(QLineEdit& edit, const QString& text) {
    edit.clear();
    QTest::keyClicks(&edit, text);
    QTest::keyClick(&edit, Qt::Key_Return);
  }

  ReadoutWindow& OpenReadout() {
    Window().mnuReadout->trigger();
    ReadoutWindow* readout = TheProgram().ReadoutView();
    EXPECT_NE(readout, nullptr);
    return *readout;
  }

  std::vector<std::string> Readings() const { return watched_->Values("Reading"); }

  PseudoTerminal pty_;
  std::unique_ptr<WatchedStore> watched_;
  std::vector<PublishedReading> real_;  // the real readings published, in order
};

TEST_F(ReadoutProgramTest, TheActiveRangesOffsetReachesReadingAndTheCaption) {
  // With no offset the store sees the level climb from start-up's zeros, as it always has.
  const std::vector<std::string> climb = {"-61.4", "-56.2", "-51.1", "-45.9", "-40.7",
                                          "-35.5", "-30.4", "-25.2", "-20.0"};
  struct Case {
    const char* offset;  // OffsetRange2; nullptr: no entry
    std::vector<std::string> firstReadings;
    const char* caption;  // after the version
  };
  const Case cases[] = {
      {nullptr, climb, ""},
      {"0", climb, ""},
      {"30",
       {"-31.4", "-26.2", "-21.1", "-15.9", "-10.7", "-5.5", "-0.4", "4.8", "10.0"},
       " - offset +30.0 dB"},
      {"-6.5",
       {"-67.9", "-62.7", "-57.6", "-52.4", "-47.2", "-42.0", "-36.9", "-31.7", "-26.5"},
       " - offset -6.5 dB"},
      {"250", climb, ""},  // beyond +-100 dB: not an offset
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset ? c.offset : "no entry");
    if (c.offset != nullptr) StoreSetting("OffsetRange2", c.offset);
    NewRun();
    EXPECT_EQ(Window().windowTitle(),
              QStringLiteral("Kestrova V" KESTROVA_VERSION_TEXT) + QString::fromUtf8(c.caption));
    Measure({{"466", 30}});
    const std::vector<std::string> readings = Readings();
    ASSERT_GE(readings.size(), c.firstReadings.size());
    EXPECT_EQ(std::vector<std::string>(readings.begin(), readings.begin() + 9), c.firstReadings);
    EXPECT_EQ(readings.back(), c.firstReadings.back());
    EXPECT_EQ(Window().lblDBM->text().toStdString(), c.firstReadings.back() + "dBm");
    if (*c.caption == '\0') {
      EXPECT_FALSE(Window().windowTitle().contains(QStringLiteral("offset")));
      // Nothing but "Active" and "Reading" is published.
      for (const std::string& entry : watched_->published) {
        EXPECT_TRUE(entry.starts_with("Active=") || entry.starts_with("Reading=")) << entry;
      }
    }
  }

  // The caption follows the active range: range 3 has no offset.
  StoreSetting("OffsetRange2", "30");
  NewRun();
  EXPECT_TRUE(Window().windowTitle().endsWith(QStringLiteral(" - offset +30.0 dB")));
  Window().cmdRange[3]->click();
  EXPECT_FALSE(Window().windowTitle().contains(QStringLiteral("offset")));
  Window().cmdRange[2]->click();
  EXPECT_TRUE(Window().windowTitle().endsWith(QStringLiteral(" - offset +30.0 dB")));
}

TEST_F(ReadoutProgramTest, AnOffsetTypedInTheReadoutIsStoredAndUsedFromTheNextPass) {
  ReadoutWindow& readout = OpenReadout();
  EXPECT_EQ(readout.objectName(), QStringLiteral("frmReadout"));
  EXPECT_EQ(readout.windowTitle(), QStringLiteral("Kestrova Readout"));
  Type(*readout.txtOffset, QStringLiteral("12.5"));
  EXPECT_EQ(Setting("OffsetRange2"), "12.5");
  EXPECT_TRUE(Window().windowTitle().endsWith(QStringLiteral(" - offset +12.5 dB")));
  Measure({{"466", 30}});
  EXPECT_EQ(Readings().back(), "-7.5");

  // Text that is not an offset is refused with a word and leaves the stored one.
  Type(*readout.txtOffset, QStringLiteral("101"));
  EXPECT_EQ(Setting("OffsetRange2"), "12.5");
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(readout.txtOffset->text(), QStringLiteral("12.5"));
}

TEST_F(ReadoutProgramTest, TheReferenceGivesTheDifferenceAndReadingStaysAbsolute) {
  ReadoutWindow& readout = OpenReadout();
  EXPECT_EQ(readout.lblRelative->text(), QStringLiteral("off"));
  // 466 counts are -20.0 dBm, 431 are -23.5.
  Measure({{"466", 30}, {"431", 40}},
          {{25, [&readout] { QTest::mouseClick(readout.cmdSetReference, Qt::LeftButton); }}});
  EXPECT_EQ(Setting("RelativeReference"), "-20");
  readout.Refresh();
  EXPECT_EQ(readout.lblRelative->text(), QStringLiteral("REL -3.50 dB"));
  EXPECT_EQ(readout.lblLevel->text(), QStringLiteral("-23.50 dBm"));
  EXPECT_EQ(Readings().back(), "-23.5");

  // The reference is kept with the settings and outlives the program.
  NewRun();
  ReadoutWindow& again = OpenReadout();
  Measure({{"431", 30}});
  again.Refresh();
  EXPECT_EQ(again.lblRelative->text(), QStringLiteral("REL -3.50 dB"));
  QTest::mouseClick(again.cmdClearReference, Qt::LeftButton);
  EXPECT_EQ(again.lblRelative->text(), QStringLiteral("off"));
  EXPECT_EQ(Setting("RelativeReference"), "");
}

TEST_F(ReadoutProgramTest, StatisticsRecordingAndTrendTakeOnlyRealReadings) {
  prompter_.fileChoices.push_back(WorkPath(QStringLiteral("run.csv")));
  Window().mnuRecord->trigger();
  ASSERT_TRUE(TheProgram().Recording().IsRecording());
  TheProgram().ShowTrend();
  ReadoutWindow& readout = OpenReadout();
  const ReadoutStatistics& statistics = TheProgram().Readout().Statistics();

  // A silent meter's first Start: one pass, a level of a count of 0 that never came.
  Measure({{"", 1}});
  EXPECT_EQ(Readings(), std::vector<std::string>{"-66.6"});
  EXPECT_EQ(statistics.Count(), 0u);
  EXPECT_TRUE(real_.empty());

  // -20.0 dBm, then -10.0 dBm (566 counts), and the smoothing's way between them.
  Measure({{"466", 40}, {"566", 40}});
  const std::vector<std::string> readings = Readings();
  ASSERT_EQ(readings.size(), 1 + 80 + 1u);  // the pass that Stop interrupts publishes too
  ASSERT_EQ(real_.size(), readings.size() - 1 - kWarmUpPasses);
  EXPECT_EQ(readings[1 + kWarmUpPasses], "-20.0");  // the first real one

  // Worked out from the real levels: the mean of the power and the sample deviation in dB.
  double milliwatts = 0.0;
  double sum = 0.0;
  for (const PublishedReading& reading : real_) {
    milliwatts += std::pow(10.0, reading.levelDbm / 10.0);
    sum += reading.levelDbm;
  }
  const double n = static_cast<double>(real_.size());
  double squares = 0.0;
  for (const PublishedReading& reading : real_) {
    squares += (reading.levelDbm - sum / n) * (reading.levelDbm - sum / n);
  }
  EXPECT_EQ(statistics.Count(), real_.size());
  EXPECT_DOUBLE_EQ(*statistics.LowestDbm(), -20.0);
  EXPECT_DOUBLE_EQ(*statistics.HighestDbm(), -10.0);
  EXPECT_NEAR(*statistics.MeanMilliwatts(), milliwatts / n, 1e-12);
  EXPECT_NEAR(*statistics.StdDevDb(), std::sqrt(squares / (n - 1.0)), 1e-9);
  readout.Refresh();
  EXPECT_EQ(readout.lblMinimum->text(), QStringLiteral("-20.00 dBm"));
  EXPECT_EQ(readout.lblMaximum->text(), QStringLiteral("-10.00 dBm"));
  EXPECT_EQ(readout.lblCount->text(), QString::number(real_.size()));

  // The recording and the trend have the same readings: no warm-up, no count that never came.
  TheProgram().Recording().Stop();
  QFile csv(WorkPath(QStringLiteral("run.csv")));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
  lines.removeAll(QString());
  ASSERT_EQ(lines.size(), static_cast<qsizetype>(real_.size()) + 1);
  EXPECT_TRUE(lines[1].contains(QStringLiteral(",466,-20.0,2,quick"))) << lines[1].toStdString();
  EXPECT_EQ(TheProgram().Trend()->History().Size(), real_.size());

  QTest::mouseClick(readout.cmdReset, Qt::LeftButton);
  EXPECT_EQ(statistics.Count(), 0u);
  EXPECT_EQ(readout.lblCount->text(), QStringLiteral("0"));
  EXPECT_EQ(readout.lblMinimum->text(), QStringLiteral("----"));

  // Later runs start from the last run's counts: every reading is real.
  Measure({{"566", 20}});
  EXPECT_EQ(statistics.Count(), 20 + 1u);
}

TEST_F(ReadoutProgramTest, ALimitCrossingIsToldOnceAndTheHysteresisHoldsIt) {
  StoreSetting("LimitHigh", "-20");
  StoreSetting("LimitBeep", "1");
  NewRun();
  ReadoutMonitor& monitor = TheProgram().Readout();
  int beeps = 0;
  monitor.beep = [&beeps] { ++beeps; };
  std::vector<QString> words;
  QObject::connect(&monitor, &ReadoutMonitor::LimitChanged, &Window(),
                   [&words](const QString& word) { words.push_back(word); });
  std::map<int, LimitState> seen;
  auto note = [&](int pass) { return [&seen, &monitor, pass] { seen[pass] = monitor.Limit(); }; };
  ReadoutWindow& readout = OpenReadout();

  // -20.0 on the limit; -19.5 above it; -20.3 back by less than the 0.5 dB; -21.2 by more.
  Measure({{"466", 30}, {"471", 30}, {"463", 30}, {"454", 30}},
          {{29, note(29)}, {59, note(59)}, {89, note(89)}, {119, note(119)}});
  EXPECT_EQ(seen[29], LimitState::Pass);
  EXPECT_EQ(seen[59], LimitState::High);
  EXPECT_EQ(seen[89], LimitState::High);
  EXPECT_EQ(seen[119], LimitState::Pass);
  EXPECT_EQ(words, (std::vector<QString>{QStringLiteral("pass"), QStringLiteral("high"),
                                         QStringLiteral("pass")}));
  EXPECT_EQ(beeps, 2);
  readout.Refresh();
  EXPECT_EQ(readout.lblLimit->text(), QStringLiteral("PASS"));

  // One timed line for each crossing; the first level above the limit is on the smoothing's
  // way up from -20.0.
  const MessageLogWindow* log = MessageLogWindow::Shown();
  ASSERT_NE(log, nullptr);
  const QStringList lines = log->LogText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(
      lines[0].contains(QStringLiteral("HIGH: the level -19.9dBm is above the upper "
                                       "limit -20.0dBm.")))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral("PASS: "))) << lines[1].toStdString();
  EXPECT_TRUE(QTime::fromString(lines[0].left(8), QStringLiteral("HH:mm:ss")).isValid());

  // One button turns every limit off: the word goes empty, and so do the stored limits.
  QTest::mouseClick(readout.cmdLimitsOff, Qt::LeftButton);
  EXPECT_EQ(words.back(), QString());
  EXPECT_EQ(Setting("LimitHigh"), "");
  EXPECT_EQ(readout.lblLimit->text(), QStringLiteral("no limits"));
}

TEST_F(ReadoutProgramTest, TheWindowIsPaintedAtMostTenTimesASecond) {
  ReadoutWindow& readout = OpenReadout();
  const int before = readout.Refreshes();
  const auto started = std::chrono::steady_clock::now();
  Measure({{"466", 150}});
  ServeEventsFor(150);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const int refreshes = readout.Refreshes() - before;
  EXPECT_GT(refreshes, 0);
  EXPECT_LE(refreshes, static_cast<int>(seconds * 10.0) + 2) << seconds << " s";
  EXPECT_EQ(readout.lblLevel->text(), QStringLiteral("-20.00 dBm"));  // the last always
}

// Pictures of the window for looking at: one per unit, and one with the level above its limit.
TEST_F(ReadoutProgramTest, PicturesOfEachUnitAndAnAlarm) {
  const QString folder = qEnvironmentVariable("KESTROVA_READOUT_SHOTS");
  if (folder.isEmpty()) GTEST_SKIP() << "set KESTROVA_READOUT_SHOTS to a folder for the PNGs";
  StoreSetting("LimitLow", "-30");
  StoreSetting("LimitHigh", "-20");
  StoreSetting("RelativeReference", "-22");
  StoreSetting("OffsetRange2", "0.5");
  NewRun();
  ReadoutWindow& readout = OpenReadout();
  Measure({{"431", 40}, {"437", 40}});  // -23.0 dBm, then -22.4 with the offset
  for (int i = 0; i < readout.cboUnit->count(); ++i) {
    readout.cboUnit->setCurrentIndex(i);
    emit readout.cboUnit->activated(i);
    readout.Refresh();
    ASSERT_TRUE(readout.grab().save(folder + QStringLiteral("/readout-%1.png").arg(i)));
  }
  readout.cboUnit->setCurrentIndex(0);
  emit readout.cboUnit->activated(0);
  Measure({{"476", 40}});  // -18.5 dBm: above the upper limit
  readout.Refresh();
  ASSERT_EQ(readout.lblLimit->text(), QStringLiteral("HIGH"));
  ASSERT_TRUE(readout.grab().save(folder + QStringLiteral("/readout-alarm.png")));
}

}  // namespace
}  // namespace kestrova::testing
