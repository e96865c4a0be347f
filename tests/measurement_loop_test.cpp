// The measurement loop end to end: a pseudo-terminal streams the meter's lines, Start is clicked
// on the real window, and the checks run inside the loop's yield as a user's clicks would.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "calibration/cal_file.h"
#include "measure/measurement_loop.h"
#include "meter/meter_input.h"
#include "meter/serial_link.h"
#include "settings/settings_store.h"
#include "support/app_fixture.h"
#include "support/pseudo_terminal.h"
#include "support/watched_store.h"
#include "ui/paint_pacer.h"
#include "ui/status_light.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;
using Entries = std::vector<std::string>;

const QString kNoReading =
    QStringLiteral("No reading received - please check the power meter is turned on.");

// The meter: a thread that writes one line every 5 ms, whatever the program is doing (also
// during its waits, which serve no events), while the program holds the port open.
class MeterFeeder {
 public:
  explicit MeterFeeder(PseudoTerminal& pty) : pty_(pty) {}
  ~MeterFeeder() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
  }

  // The count to send from now on ("1700", "123.6"); empty: the meter falls silent.
  void Send(const std::string& count) {
    std::lock_guard lock(mutex_);
    line_ = count.empty() ? std::string() : "\r\n" + count + " x";
  }

 private:
  void Run(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      std::string line;
      {
        std::lock_guard lock(mutex_);
        line = line_;
      }
      // Nobody reads a closed port: writing on would only fill the terminal's buffer.
      if (!line.empty() && pty_.HeldOpenBy(0)) pty_.Write(line);
      std::this_thread::sleep_for(5ms);
    }
  }

  PseudoTerminal& pty_;
  std::mutex mutex_;
  std::string line_;
  std::jthread thread_{[this](const std::stop_token& stop) { Run(stop); }};
};

class MeasurementLoopTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    pty_ = std::make_unique<PseudoTerminal>();
    ASSERT_TRUE(pty_->IsOpen());
    PointComAt(1, pty_->DevicePath());
    feeder_ = std::make_unique<MeterFeeder>(*pty_);

    recording_ = std::make_unique<WatchedStore>(*store_);
    context_ = std::make_unique<AppContext>(*recording_, prompter_);
    context_->endProgram = [this] { ++endProgramCalls_; };

    WriteDefaultCalFile();
    // A count of 1700 is -20.4 dBm by this quick line and -42.5 dBm by the default table.
    StoreSetting("ZerodBmRange2", "2519");
    StoreSetting("Minus40dBmRange2", "913");
  }

  void TearDown() override {
    feeder_.reset();
    AppFixture::TearDown();
    recording_.reset();
    pty_.reset();
  }

  MainWindow& ShownWindow() {
    MainWindow& window = Window();
    window.show();
    Loop().onPass = [this](std::optional<float> smoothed) {
      smoothed_.push_back(smoothed);
      if (const auto planned = atPass_.find(Passes()); planned != atPass_.end()) {
        QTimer::singleShot(0, &Window(), std::move(planned->second));
        atPass_.erase(planned);
      }
      if (afterPass_) afterPass_();
    };
    return window;
  }

  // Runs `action` in the yield of the pass after pass `pass` (counting from 1, nested loops
  // included), where a user's click would run. Counting passes instead of watching the clock
  // keeps the tests' meaning when a slow build makes every pass longer.
  void AtPass(int pass, std::function<void()> action) { atPass_[pass] = std::move(action); }
  void ClickStop() { QTest::mouseClick(Window().cmdStop, Qt::LeftButton); }

  // Clicks Start; returns when the loop has ended. A loop that runs on is stopped and failed.
  void ClickStart() {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this] {
      ADD_FAILURE() << "the loop did not end";
      context_->state.StopRequested = true;
    });
    watchdog.start(8000);
    QTest::mouseClick(Window().cmdContinuous, Qt::LeftButton);
  }

  int Passes() const { return static_cast<int>(smoothed_.size()); }

  std::unique_ptr<PseudoTerminal> pty_;
  std::unique_ptr<MeterFeeder> feeder_;
  std::unique_ptr<WatchedStore> recording_;
  std::vector<std::optional<float>> smoothed_;  // one entry per pass
  std::function<void()> afterPass_;
  std::map<int, std::function<void()>> atPass_;
};

TEST_F(MeasurementLoopTest, StreamedCountReachesTheStoreByEitherCalibration) {
  feeder_->Send("1699.6");
  MainWindow& window = ShownWindow();
  std::string quickReading, fullReading, activeWhileRunning;
  QString fullShown;
  AtPass(60, [&] {
    quickReading = Published("Reading");
    activeWhileRunning = Published("Active");
    QTest::mouseClick(window.chkFullCalibration, Qt::LeftButton);
  });
  AtPass(110, [&] {
    fullReading = Published("Reading");
    fullShown = window.lblDBM->text();
    QTest::mouseClick(window.chkFullCalibration, Qt::LeftButton);
  });
  AtPass(160, [&] { ClickStop(); });
  ClickStart();

  EXPECT_EQ(activeWhileRunning, "Y");
  EXPECT_EQ(quickReading, "-20.4");
  EXPECT_EQ(fullReading, "-42.5");
  EXPECT_EQ(fullShown, QStringLiteral("-42.5dBm"));
  EXPECT_EQ(Published("Reading"), "-20.4");
  EXPECT_EQ(window.lblDBM->text(), QStringLiteral("-20.4dBm"));
  // The raw count by "###0", not the smoothed one.
  EXPECT_EQ(window.lblContinuous->text(), QStringLiteral("1700"));
  EXPECT_EQ(window.shpOK->FillColor(), kGreen);
  EXPECT_EQ(window.lblStatus->text(), QStringLiteral("OK"));

  EXPECT_EQ(recording_->Values("Active"), (Entries{"N", "Y", "N", "N"}));
  // Stop's "N", the interrupted pass's one more reading, then the loop's own "N".
  EXPECT_EQ(recording_->Tail(3), (Entries{"Active=N", "Reading=-20.4", "Active=N"}));
  EXPECT_FALSE(Serial().PortOpen());
  EXPECT_FALSE(Loop().Timer1().isActive());
}

TEST_F(MeasurementLoopTest, SilentMeterOnTheFirstStartMakesOnePass) {
  MainWindow& window = ShownWindow();
  ClickStart();

  EXPECT_EQ(Passes(), 1);
  EXPECT_EQ(window.shpOK->FillColor(), kYellow);
  EXPECT_EQ(window.lblStatus->text(), kNoReading);
  EXPECT_EQ(context_->state.ReadingHistory[0], 0.0f);
  EXPECT_EQ(window.lblContinuous->text(), QStringLiteral("0"));
  EXPECT_EQ(recording_->Values("Active"), (Entries{"N", "Y", "N"}));
  // Ended without Stop: the port stays open and the timer runs on.
  EXPECT_TRUE(Serial().PortOpen());
  EXPECT_TRUE(Loop().Timer1().isActive());
}

TEST_F(MeasurementLoopTest, SmoothingClimbsFromZerosAndTheHistoryOutlivesTheRun) {
  feeder_->Send("900");
  MainWindow& window = ShownWindow();
  afterPass_ = [&] {
    if (Passes() == 12) ClickStop();
  };
  ClickStart();
  ASSERT_EQ(Passes(), 12);
  for (int pass = 1; pass <= 12; ++pass) {
    EXPECT_EQ(smoothed_[pass - 1], static_cast<float>(std::min(pass, 9) * 100)) << "pass " << pass;
  }

  // A second run starts from the first run's nine counts and its uncounted passes.
  feeder_->Send("1800");
  smoothed_.clear();
  std::int32_t countedAtFirstPass = -1;
  afterPass_ = [&] {
    if (Passes() == 1) countedAtFirstPass = context_->state.ReadingsThisSecond;
    if (Passes() == 3) ClickStop();
  };
  ClickStart();
  ASSERT_EQ(Passes(), 3);
  EXPECT_EQ(smoothed_[0], 1000.0f);  // (8 * 900 + 1800) / 9
  EXPECT_EQ(countedAtFirstPass, 12);
  EXPECT_EQ(window.lblContinuous->text(), QStringLiteral("1800"));
}

TEST_F(MeasurementLoopTest, TickShowsThePassesSinceTheLastTick) {
  feeder_->Send("1700");
  MainWindow& window = ShownWindow();
  struct Tick {
    QString shown;
    int passes;
    std::int32_t countAfter;
  };
  std::vector<Tick> ticks;
  // Connected after the loop's own handler, so it sees the tick's result.
  QObject::connect(&Loop().Timer1(), &QTimer::timeout, &window, [&] {
    ticks.push_back({window.lblPerSecond->text(), Passes(), context_->state.ReadingsThisSecond});
    if (ticks.size() == 2) ClickStop();
  });

  ClickStart();

  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0].shown, QString::number(ticks[0].passes));
  EXPECT_EQ(ticks[1].shown, QString::number(ticks[1].passes - ticks[0].passes));
  for (const Tick& tick : ticks) EXPECT_EQ(tick.countAfter, 0);
  const int perSecond = ticks[1].passes - ticks[0].passes;
  EXPECT_GT(perSecond, 20);
  EXPECT_LE(perSecond, 200);
}

TEST_F(MeasurementLoopTest, OneStopEndsANestedSecondStart) {
  feeder_->Send("1700");
  MainWindow& window = ShownWindow();
  int passesBeforeNesting = 0;
  AtPass(50, [&] {
    passesBeforeNesting = Passes();
    QTest::mouseClick(window.cmdContinuous, Qt::LeftButton);  // returns when the inner loop ends
  });
  AtPass(100, [&] { ClickStop(); });
  ClickStart();

  EXPECT_GT(passesBeforeNesting, 0);
  EXPECT_GT(Passes(), passesBeforeNesting + 1);
  EXPECT_EQ(recording_->Values("Active"), (Entries{"N", "Y", "Y", "N", "N", "N"}));
  // Stop, the inner loop's last pass and "N", then the outer loop's interrupted pass and "N".
  EXPECT_EQ(recording_->Tail(5),
            (Entries{"Active=N", "Reading=-20.4", "Active=N", "Reading=-20.4", "Active=N"}));
  EXPECT_FALSE(Serial().PortOpen());
}

TEST_F(MeasurementLoopTest, AveragingInTheYieldEndsTheLoopAndLeavesThePortOpen) {
  feeder_->Send("1700");
  ShownWindow();
  int passesAtAveraging = 0;
  AtPass(50, [&] {
    // What a calibration dialog's averaging does beneath the loop.
    passesAtAveraging = Passes();
    context_->state.StopRequested = true;
    for (int sample = 0; sample < 32; ++sample) Loop().TakeReading();
  });
  ClickStart();

  EXPECT_EQ(Passes(), passesAtAveraging + 1);
  EXPECT_EQ(recording_->Values("Active"), (Entries{"N", "Y", "N"}));
  EXPECT_TRUE(Serial().PortOpen());
  EXPECT_TRUE(Loop().Timer1().isActive());
  feeder_.reset();  // the port stays open but nobody reads it any more
}

TEST_F(MeasurementLoopTest, SmoothingSumBeyond32BitsSkipsTheConversionAndMeasuringGoesOn) {
  feeder_->Send("3000000000");
  MainWindow& window = ShownWindow();
  QString shownRaw;
  AtPass(50, [&] {
    shownRaw = window.lblContinuous->text();
    feeder_->Send("1700");
  });
  AtPass(150, [&] { ClickStop(); });
  ClickStart();

  EXPECT_EQ(shownRaw, QStringLiteral("3000000000"));
  ASSERT_GT(Passes(), 20);
  EXPECT_FALSE(smoothed_.front().has_value());
  EXPECT_EQ(smoothed_.back(), 1700.0f);
  // Only the passes that converted published a reading.
  std::size_t converted = 0;
  for (const auto& smoothed : smoothed_) converted += smoothed.has_value() ? 1 : 0;
  EXPECT_EQ(recording_->Values("Reading").size(), converted);
  EXPECT_EQ(Published("Reading"), "-20.4");
  EXPECT_EQ(window.lblDBM->text(), QStringLiteral("-20.4dBm"));
}

TEST_F(MeasurementLoopTest, SilentMeterKeepsTheLastCountWithGreen) {
  feeder_->Send("1700");
  MainWindow& window = ShownWindow();
  int passesAtSilence = 0;
  QString statusWhileSilent, countWhileSilent;
  QColor lightWhileSilent;
  AtPass(50, [&] {
    feeder_->Send("");
    passesAtSilence = Passes();
  });
  AtPass(120, [&] {
    statusWhileSilent = window.lblStatus->text();
    countWhileSilent = window.lblContinuous->text();
    lightWhileSilent = window.shpOK->FillColor();
    ClickStop();
  });
  ClickStart();

  EXPECT_GT(Passes(), passesAtSilence + 20);
  EXPECT_EQ(lightWhileSilent, kGreen);
  EXPECT_EQ(statusWhileSilent, QStringLiteral("OK"));
  EXPECT_EQ(countWhileSilent, QStringLiteral("1700"));
}

TEST_F(MeasurementLoopTest, AMeterSilentForTwoSecondsIsNotLiveUntilCountsComeBack) {
  // The clock the loop and the parser go by, put forward by the test.
  std::chrono::steady_clock::duration ahead{};
  const auto clock = [&ahead] { return std::chrono::steady_clock::now() + ahead; };
  TheProgram().Input().clock = clock;
  Loop().clock = clock;
  feeder_->Send("1700");
  MainWindow& window = ShownWindow();
  struct Seen {
    QColor light;
    QString status;
    std::string active;
    std::size_t readings = 0;
  };
  Seen live, silent, silentLater, back;
  const auto look = [&](Seen& seen) {
    seen = {window.shpOK->FillColor(), window.lblStatus->text(), Published("Active"),
            recording_->Values("Reading").size()};
  };
  AtPass(30, [&] {
    look(live);
    feeder_->Send("");  // the meter is switched off
  });
  AtPass(40, [&] { ahead += MeasurementLoop::kSilenceLimit + 1s; });
  AtPass(45, [&] { look(silent); });
  AtPass(60, [&] {
    look(silentLater);
    feeder_->Send("1700");  // and on again
  });
  AtPass(90, [&] { look(back); });
  AtPass(100, [&] { ClickStop(); });
  ClickStart();

  EXPECT_EQ(Passes(), 101);  // the loop ran on throughout
  EXPECT_EQ(live.light, kGreen);
  EXPECT_EQ(live.active, "Y");
  EXPECT_EQ(silent.light, kYellow);
  EXPECT_EQ(silent.status, kNoReading);
  EXPECT_EQ(silent.active, "N");
  // No stale level went out while it was silent.
  EXPECT_EQ(silentLater.readings, silent.readings);
  EXPECT_EQ(silentLater.status, kNoReading);
  EXPECT_EQ(back.light, kGreen);
  EXPECT_EQ(back.status, QStringLiteral("OK"));
  EXPECT_EQ(back.active, "Y");
  EXPECT_GT(back.readings, silentLater.readings + 20);
  EXPECT_EQ(recording_->Values("Active"), (Entries{"N", "Y", "N", "Y", "N", "N"}));
}

TEST_F(MeasurementLoopTest, APublicationThatFailedIsMadeAgainOnceTheStoreTakesIt) {
  feeder_->Send("1700");
  MainWindow& window = ShownWindow();
  // The disk is full when Start publishes "Active" = "Y", and has room again a little later.
  QObject::connect(window.cmdContinuous, &QPushButton::pressed, &window,
                   [this] { recording_->refusePublished = true; });
  std::string activeWhileFull, activeAfter;
  AtPass(20, [&] {
    activeWhileFull = Published("Active");
    recording_->refusePublished = false;
  });
  AtPass(40, [&] {
    activeAfter = Published("Active");
    ClickStop();
  });
  ClickStart();

  EXPECT_EQ(activeWhileFull, "N");
  EXPECT_EQ(activeAfter, "Y");
  EXPECT_EQ(Published("Reading"), "-20.4");
  // The store's failure is told once.
  EXPECT_EQ(prompter_.messages.size(), 1u);
}

// Counts a widget's paintings and remembers the text it showed at the last one.
class PaintWatch final : public QObject {
 public:
  explicit PaintWatch(QLabel& label) : label_(label) { label.installEventFilter(this); }
  int paints = 0;
  QString lastPainted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      lastPainted = label_.text();
    }
    return false;
  }

 private:
  QLabel& label_;
};

TEST_F(MeasurementLoopTest, TheCountIsPaintedAtTheDisplaysPaceAndTheLastOneAlways) {
  feeder_->Send("1700");
  MainWindow& window = ShownWindow();
  PaintWatch count(*window.lblContinuous);
  // A count that changes on every pass, as a changing level's would.
  int shown = 0;
  afterPass_ = [&] { window.lblContinuous->setText(QString::number(++shown)); };
  const auto started = std::chrono::steady_clock::now();
  AtPass(150, [&] { ClickStop(); });
  ClickStart();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  afterPass_ = nullptr;
  const int paintsWhileMeasuring = count.paints;
  // Every text was given to the label, but it was painted at most about once a frame.
  EXPECT_EQ(shown, 151);
  EXPECT_LE(paintsWhileMeasuring,
            static_cast<int>(seconds * 1000 / PaintPacer::kFrameMilliseconds) + 3);
  EXPECT_GT(window.pacer->Held(), 0);
  // Within a frame of the last pass the label shows the last text.
  window.lblContinuous->setText(QStringLiteral("last"));
  ServeEventsFor(2 * PaintPacer::kFrameMilliseconds + 10);
  EXPECT_EQ(count.lastPainted, QStringLiteral("last"));
}

TEST_F(MeasurementLoopTest, VanishedDeviceStopsTheLoopAndShowsNotOpen) {
  feeder_->Send("1700");
  MainWindow& window = ShownWindow();
  AtPass(50, [&] {
    // The adapter is unplugged: the terminal goes away under the open port, and its name with
    // it (a closed terminal's number may be given to another at once on a busy machine).
    feeder_.reset();
    pty_.reset();
    PointComAt(1, "/dev/kestrova-unplugged-adapter");
  });
  ClickStart();

  EXPECT_FALSE(Serial().PortOpen());
  EXPECT_FALSE(Loop().Timer1().isActive());
  EXPECT_EQ(window.shpOK->FillColor(), kYellow);
  EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Not open"));
  EXPECT_EQ(recording_->Values("Active").back(), "N");
  EXPECT_TRUE(prompter_.messages.empty());
  // Start again finds no port and measures nothing.
  const int passes = Passes();
  QTest::mouseClick(window.cmdContinuous, Qt::LeftButton);
  EXPECT_EQ(Passes(), passes);
  EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Not open"));
}

TEST_F(MeasurementLoopTest, ClosingTheWindowDuringTheLoopEndsTheProgramCleanly) {
  feeder_->Send("1700");
  MainWindow& window = ShownWindow();
  bool heldWhileMeasuring = false;
  std::string activeAtEnd;
  std::optional<bool> portOpenAtEnd, heldAtEnd;
  context_->endProgram = [&] {
    ++endProgramCalls_;
    activeAtEnd = Published("Active");
    portOpenAtEnd = Serial().PortOpen();
    heldAtEnd = pty_->HeldOpenBy(0);
  };
  AtPass(50, [&] {
    heldWhileMeasuring = pty_->HeldOpenBy(0);
    window.close();
  });
  ClickStart();  // in the program the end comes inside close(); here the loop must end itself

  EXPECT_TRUE(heldWhileMeasuring);
  EXPECT_EQ(endProgramCalls_, 1);
  EXPECT_EQ(activeAtEnd, "N");
  EXPECT_EQ(portOpenAtEnd, false);
  EXPECT_EQ(heldAtEnd, false);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(Published("Active"), "N");
}

}  // namespace
}  // namespace kestrova::testing
