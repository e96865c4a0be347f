// The trend window through its chart and labels: the pace of its drawing, the trace it keeps,
// the geometry it remembers. The history behind it has its own suite.
#include <chrono>
#include <cmath>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QValueAxis>

#include "base/number_text.h"
#include "measure/publication.h"
#include "support/app_fixture.h"
#include "support/pseudo_terminal.h"
#include "trend/trend_history.h"
#include "trend/trend_window.h"
#include "ui/twips.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

class TrendWindowTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    trend_ = std::make_unique<TrendWindow>(*store_, "Kestrova");
  }
  void TearDown() override {
    trend_.reset();
    AppFixture::TearDown();
  }

  QLineSeries& Series() const {
    return *qobject_cast<QLineSeries*>(trend_->chtTrend->chart()->series().front());
  }
  QValueAxis& LevelAxis() const {
    return *qobject_cast<QValueAxis*>(trend_->chtTrend->chart()->axes(Qt::Vertical).front());
  }
  QDateTimeAxis& TimeAxis() const {
    return *qobject_cast<QDateTimeAxis*>(trend_->chtTrend->chart()->axes(Qt::Horizontal).front());
  }

  // Serves events until the window has drawn once more (the pacing timer may wait a pixel's
  // time, some hundred milliseconds).
  static void WaitForDrawing(const TrendWindow& window) {
    const int before = window.Draws();
    QElapsedTimer waited;
    waited.start();
    while (window.Draws() == before && waited.elapsed() < 3000) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_GT(window.Draws(), before) << "no drawing";
  }

  // A sweep from -60 to 0 dBm and back, one reading each 6 ms, ending now.
  void FeedSweep(int readings) {
    const auto first = system_clock::now() - milliseconds(6 * readings);
    for (int i = 0; i < readings; ++i) {
      const int phase = i % 200;
      const float level = -60.0f + 0.6f * static_cast<float>(phase < 100 ? phase : 200 - phase);
      trend_->AddLevel(first + milliseconds(6 * i), level);
    }
  }

  // Measures the meter on `pty` (a steady 1700 counts) for `passes` passes through the main
  // window's Start and Stop; returns the readings published.
  std::size_t MeasureFor(int passes, PseudoTerminal& pty) {
    MainWindow& window = Window();
    std::size_t published = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&TheProgram().Published(), &Publication::ReadingPublished, &window,
                         [&published](const PublishedReading& reading) {
                           if (reading.real) ++published;
                         });
    int pass = 0;
    Loop().onPass = [&](std::optional<float>) {
      if (++pass == passes) {
        QTimer::singleShot(0, &window, [&window] { window.cmdStop->click(); });
      }
    };
    std::jthread meter([&pty](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        if (pty.HeldOpenBy(0)) pty.Write("\r\n1700 x");
        std::this_thread::sleep_for(5ms);
      }
    });
    QTest::mouseClick(window.cmdContinuous, Qt::LeftButton);
    Loop().onPass = nullptr;
    QObject::disconnect(counting);
    return published;
  }

  // A meter on COM1 and the quick line of range 2 that reads its 1700 counts as -20.4 dBm.
  void SetUpMeter(PseudoTerminal& pty) {
    ASSERT_TRUE(pty.IsOpen());
    PointComAt(1, pty.DevicePath());
    WriteDefaultCalFile();
    StoreSetting("ZerodBmRange2", "2519");
    StoreSetting("Minus40dBmRange2", "913");
  }

  std::unique_ptr<TrendWindow> trend_;
};

TEST_F(TrendWindowTest, IsANamedWindowThatDoesNotBlock) {
  EXPECT_EQ(trend_->objectName(), QStringLiteral("frmTrend"));
  EXPECT_EQ(trend_->windowTitle(), QStringLiteral("Kestrova Trend"));
  EXPECT_TRUE(trend_->isWindow());
  trend_->show();
  EXPECT_FALSE(trend_->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  for (QLabel* label :
       {trend_->lblCurrent, trend_->lblLowest, trend_->lblHighest, trend_->lblMean}) {
    EXPECT_EQ(label->text(), QString());  // nothing to show yet
  }
}

TEST_F(TrendWindowTest, FiguresAndAxesFollowTheSpan) {
  trend_->show();
  ServeEventsFor(50);
  // A minute of the sweep before the span, then two minutes of 1 dB steps.
  const auto now = system_clock::now();
  for (int i = 0; i < 60; ++i) trend_->AddLevel(now - 180s + seconds(i), 10.0f);
  const float levels[] = {-20.0f, -21.0f, -22.0f, -23.0f, -24.5f};
  for (int i = 0; i < 120; ++i) trend_->AddLevel(now - 119s + seconds(i), levels[i % 5]);
  WaitForDrawing(*trend_);

  EXPECT_EQ(trend_->lblCurrent->text(), QStringLiteral("-24.5dBm"));  // i = 119
  EXPECT_EQ(trend_->lblLowest->text(), QStringLiteral("-24.5dBm"));
  EXPECT_EQ(trend_->lblHighest->text(), QStringLiteral("-20.0dBm"));
  EXPECT_EQ(trend_->lblMean->text(), QStringLiteral("-22.1dBm"));  // -110.5 / 5
  EXPECT_EQ(Series().count(), 120);
  // The time axis ends at the newest reading and shows two minutes; the level axis holds the
  // span with a margin.
  const qint64 newest = duration_cast<milliseconds>(now.time_since_epoch()).count();
  EXPECT_EQ(TimeAxis().max().toMSecsSinceEpoch(), newest);
  EXPECT_EQ(TimeAxis().min().toMSecsSinceEpoch(), newest - 120'000);
  EXPECT_LT(LevelAxis().min(), -24.5);
  EXPECT_GT(LevelAxis().min(), -26.0);
  EXPECT_GT(LevelAxis().max(), -20.0);
  EXPECT_LT(LevelAxis().max(), -18.5);

  // A flat line still gets room above and below.
  TrendWindow flat(*store_, "Kestrova");
  flat.show();
  flat.AddLevel(now, -7.0f);
  WaitForDrawing(flat);
  const auto* flatAxis =
      qobject_cast<QValueAxis*>(flat.chtTrend->chart()->axes(Qt::Vertical).front());
  EXPECT_LT(flatAxis->min(), -7.2);
  EXPECT_GT(flatAxis->max(), -6.8);
  EXPECT_EQ(flat.lblMean->text(), QStringLiteral("-7.0dBm"));
}

TEST_F(TrendWindowTest, AReadingIsStoredTheDrawingFollowsAtMostTenTimesASecond) {
  trend_->show();
  ServeEventsFor(50);
  const int drawsAtStart = trend_->Draws();
  // Readings at the loop's pace, with events served as its yield serves them.
  QElapsedTimer elapsed;
  elapsed.start();
  int added = 0;
  while (elapsed.elapsed() < 1000) {
    PublishedReading reading;
    reading.time = system_clock::now();
    reading.levelDbm = -30.0f + 0.01f * static_cast<float>(added);
    trend_->AddReading(reading);
    ++added;
    const int drawsBefore = trend_->Draws();
    QApplication::processEvents();
    // The add itself never draws; only the served timer does.
    EXPECT_LE(trend_->Draws() - drawsBefore, 1);
    QThread::usleep(5000);
  }
  const int draws = trend_->Draws() - drawsAtStart;
  EXPECT_GE(draws, 2);
  EXPECT_LE(draws, static_cast<int>(elapsed.elapsed() / 100) + 2);
  EXPECT_EQ(trend_->History().Size(), static_cast<std::size_t>(added));
  // The shown level is the published one, rounded to a tenth.
  WaitForDrawing(*trend_);
  EXPECT_EQ(trend_->lblCurrent->text(),
            QString::fromStdString(ApplyNumberPattern(
                -30.0f + 0.01f * static_cast<float>(added - 1), NumberPattern::LevelDbm)));
}

TEST_F(TrendWindowTest, KeepsTheLastTraceWhenReadingsStop) {
  trend_->show();
  FeedSweep(2000);
  WaitForDrawing(*trend_);
  const int points = Series().count();
  const QString mean = trend_->lblMean->text();
  const QDateTime end = TimeAxis().max();
  ASSERT_GT(points, 0);
  ServeEventsFor(400);
  EXPECT_EQ(Series().count(), points);
  EXPECT_EQ(trend_->lblMean->text(), mean);
  EXPECT_EQ(TimeAxis().max(), end);
  EXPECT_EQ(trend_->lblLowest->text(), QStringLiteral("-60.0dBm"));
  EXPECT_EQ(trend_->lblHighest->text(), QStringLiteral("0.0dBm"));
  // Thinned to the plot's width, not one point per reading.
  EXPECT_LE(points,
            std::max(100, static_cast<int>(trend_->chtTrend->chart()->plotArea().width()) + 1));
}

// After Stop nothing is expected to come: the trace stays where it ended, with its last level,
// however long the user looks at it; a new Start follows the clock again.
TEST_F(TrendWindowTest, AfterStopTheLastTraceStaysWhereItEnded) {
  auto now = system_clock::now();
  trend_->clock = [&now] { return now; };
  trend_->show();
  for (int i = 0; i < 60; ++i) trend_->AddLevel(now - 59s + seconds(i), -30.0f);
  const qint64 last = duration_cast<milliseconds>(now.time_since_epoch()).count();
  trend_->SetMeasuring(false);
  now += 26s;
  WaitForDrawing(*trend_);
  EXPECT_EQ(TimeAxis().max().toMSecsSinceEpoch(), last);
  EXPECT_EQ(trend_->lblCurrent->text(), QStringLiteral("-30.0dBm"));
  trend_->SetMeasuring(true);
  WaitForDrawing(*trend_);
  EXPECT_EQ(TimeAxis().max().toMSecsSinceEpoch(), last + 26'000);
  EXPECT_EQ(trend_->lblCurrent->text(), QString::fromLatin1(TrendWindow::kNoReadingText));
}

TEST_F(TrendWindowTest, HiddenWindowKeepsReadingsAndDrawsThemWhenShown) {
  FeedSweep(500);
  ServeEventsFor(150);
  EXPECT_EQ(trend_->Draws(), 0);
  EXPECT_EQ(trend_->History().Size(), 500u);
  trend_->show();
  EXPECT_EQ(trend_->lblLowest->text(), QStringLiteral("-60.0dBm"));
  EXPECT_GT(Series().count(), 0);
}

TEST_F(TrendWindowTest, GeometryIsStoredInTwipsAndRestored) {
  trend_->show();
  trend_->resize(TwipsToPixels(9000), TwipsToPixels(6000));
  trend_->move(TwipsToPixels(1500), TwipsToPixels(750));
  trend_->close();  // stores it
  EXPECT_EQ(Setting("TrendWidth"), "9000");
  EXPECT_EQ(Setting("TrendHeight"), "6000");
  EXPECT_EQ(Setting("TrendTop"), "750");
  EXPECT_EQ(Setting("TrendLeft"), "1500");

  StoreSetting("TrendWidth", "7500");
  TrendWindow restored(*store_, "Kestrova");
  EXPECT_EQ(restored.width(), TwipsToPixels(7500));
  EXPECT_EQ(restored.height(), TwipsToPixels(6000));
  EXPECT_EQ(restored.pos(), QPoint(TwipsToPixels(1500), TwipsToPixels(750)));
}

TEST_F(TrendWindowTest, MovedWindowIsStoredASecondLaterWithoutClosing) {
  trend_->show();
  ServeEventsFor(50);
  trend_->move(TwipsToPixels(3000), TwipsToPixels(1200));
  ServeEventsFor(300);
  EXPECT_EQ(Setting("TrendLeft"), "<missing>");  // not on every step of a drag
  ServeEventsFor(1000);
  EXPECT_EQ(Setting("TrendLeft"), "3000");
  EXPECT_EQ(Setting("TrendTop"), "1200");
}

// Not a check: with KESTROVA_TREND_SHOT=<file.png> it draws two minutes of the simulator's
// sweep (counts 913 to 2519 and back, 20 s each way, noise of 2 counts, 170 readings a
// second, by the quick line 2519 = 0 dBm, 913 = -40 dBm) and saves the window's picture.
// The trend as the program shows it: Tools > Trend opens it, it follows the published level
// while measuring, and it comes back at the same place in the next run.
TEST_F(TrendWindowTest, TheToolsMenuOpensItAndItFollowsThePublishedLevel) {
  PseudoTerminal pty;
  SetUpMeter(pty);
  MainWindow& window = Window();
  window.show();
  EXPECT_EQ(TheProgram().Trend(), nullptr);  // made when it is first shown
  window.mnuTrend->trigger();
  TrendWindow* trend = TheProgram().Trend();
  ASSERT_NE(trend, nullptr);
  EXPECT_TRUE(trend->isVisible());
  EXPECT_EQ(trend->objectName(), QStringLiteral("frmTrend"));
  EXPECT_EQ(trend->windowTitle(), QStringLiteral("Kestrova Trend"));

  // The warm-up's levels reach the store only, never the trend.
  const std::size_t published = MeasureFor(80, pty);
  WaitForDrawing(*trend);

  EXPECT_GT(published, 50u);
  EXPECT_EQ(trend->History().Size(), published);
  EXPECT_EQ(trend->lblCurrent->text(), QStringLiteral("-20.4dBm"));

  trend->move(TwipsToPixels(1200), TwipsToPixels(900));
  trend->close();
  program_.reset();
  Window().mnuTrend->trigger();
  ASSERT_NE(TheProgram().Trend(), nullptr);
  EXPECT_EQ(TheProgram().Trend()->pos(), QPoint(TwipsToPixels(1200), TwipsToPixels(900)));
  TheProgram().Trend()->close();
}

TEST_F(TrendWindowTest, KeepsWhatWasMeasuredBeforeItWasFirstOpened) {
  PseudoTerminal pty;
  SetUpMeter(pty);
  MainWindow& window = Window();
  window.show();
  const std::size_t published = MeasureFor(60, pty);
  ASSERT_GT(published, 30u);
  EXPECT_EQ(TheProgram().Trend(), nullptr);
  EXPECT_EQ(TheProgram().TrendLevels().Size(), published);

  window.mnuTrend->trigger();
  TrendWindow* trend = TheProgram().Trend();
  ASSERT_NE(trend, nullptr);
  EXPECT_EQ(trend->History().Size(), published);
  EXPECT_EQ(trend->lblCurrent->text(), QStringLiteral("-20.4dBm"));
  EXPECT_GT(qobject_cast<QLineSeries*>(trend->chtTrend->chart()->series().front())->count(), 0);

  // Closed and measured again: the history goes on across the closing.
  trend->close();
  const std::size_t more = MeasureFor(40, pty);
  window.mnuTrend->trigger();
  EXPECT_EQ(TheProgram().Trend()->History().Size(), published + more);
  TheProgram().Trend()->close();
}

TEST_F(TrendWindowTest, AnEmptyChartShowsNoUnitAndNoLevels) {
  trend_->show();
  WaitForDrawing(*trend_);
  EXPECT_EQ(LevelAxis().titleText(), QString());
  EXPECT_FALSE(LevelAxis().labelsVisible());
  EXPECT_EQ(Series().count(), 0);
  trend_->AddLevel(system_clock::now(), -12.0f);
  WaitForDrawing(*trend_);
  EXPECT_EQ(LevelAxis().titleText(), QStringLiteral("dBm"));
  EXPECT_TRUE(LevelAxis().labelsVisible());
}

TEST_F(TrendWindowTest, EscapeAndCtrlWCloseIt) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  for (const Case c : {Case{"Escape", Qt::Key_Escape, Qt::NoModifier},
                       Case{"Ctrl+W", Qt::Key_W, Qt::ControlModifier}}) {
    SCOPED_TRACE(c.name);
    trend_->show();
    trend_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(trend_.get()));
    QTest::keyClick(trend_->chtTrend, c.key, c.modifiers);
    EXPECT_FALSE(trend_->isVisible());
  }
}

TEST_F(TrendWindowTest, WhileNoReadingComesTheAxisFollowsTheClockAndCurrentSaysSo) {
  auto now = system_clock::now();
  trend_->clock = [&now] { return now; };
  trend_->show();
  // A minute of readings that ends now.
  for (int i = 0; i < 60; ++i)
    trend_->AddLevel(now - 59s + seconds(i), -30.0f - static_cast<float>((i + 1) % 3));
  const qint64 last = duration_cast<milliseconds>(now.time_since_epoch()).count();
  struct Step {
    const char* name;
    milliseconds silence;  // since the last reading
    const char* current;
    const char* lowest;  // of what is still in the last two minutes
  };
  const Step steps[] = {
      {"just read", 0ms, "-30.0dBm", "-32.0dBm"},
      {"within the limit", 1900ms, "-30.0dBm", "-32.0dBm"},
      {"silent", 26s, TrendWindow::kNoReadingText, "-32.0dBm"},
      {"the last reading two minutes ago", 120'000ms, TrendWindow::kNoReadingText, "-30.0dBm"},
      {"everything out of the span", 200s, TrendWindow::kNoReadingText, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    now = system_clock::time_point(milliseconds(last)) + step.silence;
    WaitForDrawing(*trend_);
    const bool silent = step.silence > TrendWindow::kSilenceLimit;
    const qint64 end = silent ? last + step.silence.count() : last;
    EXPECT_EQ(TimeAxis().max().toMSecsSinceEpoch(), end);
    EXPECT_EQ(TimeAxis().min().toMSecsSinceEpoch(), end - 120'000);
    EXPECT_EQ(trend_->lblCurrent->text(), QString::fromLatin1(step.current));
    EXPECT_EQ(trend_->lblLowest->text(), QString::fromLatin1(step.lowest));
  }
  // A reading again: the axis ends at it and Current shows it.
  trend_->AddLevel(now, -7.0f);
  WaitForDrawing(*trend_);
  EXPECT_EQ(trend_->lblCurrent->text(), QStringLiteral("-7.0dBm"));
  EXPECT_EQ(TimeAxis().max().toMSecsSinceEpoch(),
            duration_cast<milliseconds>(now.time_since_epoch()).count());
}

TEST_F(TrendWindowTest, PictureOfASweep) {
  const QString out = qEnvironmentVariable("KESTROVA_TREND_SHOT");
  if (out.isEmpty()) GTEST_SKIP() << "set KESTROVA_TREND_SHOT to a PNG path";
  trend_->resize(TwipsToPixels(11000), TwipsToPixels(5400));
  trend_->show();
  const int readings = 120 * 170;
  const auto first = system_clock::now() - milliseconds(readings * 1000 / 170);
  unsigned noise = 12345;
  for (int i = 0; i < readings; ++i) {
    const double t = std::fmod(i / 170.0, 40.0);
    const double ramp = t < 20.0 ? t / 20.0 : (40.0 - t) / 20.0;
    noise = noise * 1103515245u + 12345u;
    const double count =
        std::round(913.0 + ramp * (2519.0 - 913.0)) + static_cast<int>(noise >> 16) % 5 - 2;
    PublishedReading reading;
    reading.time = first + microseconds(static_cast<long long>(i) * 1'000'000 / 170);
    reading.levelDbm = static_cast<float>((count - 2519.0) / ((2519.0 - 913.0) / 40.0));
    trend_->AddReading(reading);
  }
  WaitForDrawing(*trend_);
  ASSERT_TRUE(trend_->grab().save(out));
}

}  // namespace
}  // namespace kestrova::testing
