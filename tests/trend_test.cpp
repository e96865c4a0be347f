// The trend: the history's span statistics and thinned line as tables, and the window through
// its chart and labels: the pace of its drawing, the trace it keeps, the geometry it remembers.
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

const system_clock::time_point kStart = sys_days{2026y / 12 / 21} + 14h;

struct Sample {
  milliseconds at;  // after kStart
  float level;
};

TEST(TrendHistory, SpanStatistics) {
  struct Case {
    const char* name;
    std::size_t capacity;
    std::vector<Sample> samples;
    std::optional<TrendStats> expected;  // `newest` is checked through `count` and `current`
  };
  const Case cases[] = {
      {"empty", 8, {}, std::nullopt},
      {"one", 8, {{0ms, -20.5f}}, TrendStats{-20.5f, -20.5f, -20.5f, -20.5, 1}},
      {"several",
       8,
       {{0ms, -10.0f}, {10ms, -30.0f}, {20ms, -20.0f}, {30ms, -25.0f}},
       TrendStats{-25.0f, -30.0f, -10.0f, -21.25, 4}},
      // Exactly two minutes old is in the span; a millisecond more is not.
      {"span edge",
       8,
       {{0ms, 5.0f}, {1ms, -40.0f}, {120'001ms, -20.0f}},
       TrendStats{-20.0f, -40.0f, -20.0f, -30.0, 2}},
      // A full ring keeps the newest.
      {"ring wrapped",
       3,
       {{0ms, 1.0f}, {1ms, 2.0f}, {2ms, 3.0f}, {3ms, 4.0f}, {4ms, 5.0f}},
       TrendStats{5.0f, 3.0f, 5.0f, 4.0, 3}},
      // The clock set back: what seems to come after the newest ends the span.
      {"clock set back",
       8,
       {{60'000ms, -50.0f}, {60'010ms, -45.0f}, {0ms, -10.0f}, {10ms, -12.0f}},
       TrendStats{-12.0f, -12.0f, -10.0f, -11.0, 2}},
      // Readings that stop leave the last span as it was, however much time passes.
      {"after a pause",
       8,
       {{0ms, -1.0f}, {600'000ms, -2.0f}, {600'100ms, -4.0f}},
       TrendStats{-4.0f, -4.0f, -2.0f, -3.0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrendHistory history(120s, c.capacity);
    for (const Sample& s : c.samples) history.Add(kStart + s.at, s.level);
    const std::optional<TrendStats> stats = history.SpanStats();
    ASSERT_EQ(stats.has_value(), c.expected.has_value());
    if (!stats) continue;
    EXPECT_EQ(stats->count, c.expected->count);
    EXPECT_EQ(stats->current, c.expected->current);
    EXPECT_EQ(stats->lowest, c.expected->lowest);
    EXPECT_EQ(stats->highest, c.expected->highest);
    EXPECT_DOUBLE_EQ(stats->mean, c.expected->mean);
    EXPECT_EQ(stats->newest, kStart + c.samples.back().at);
  }
}

TEST(TrendHistory, OutlineKeepsOrderAndEveryColumnsExtremes) {
  // A sawtooth of 0.1 s steps over the whole span, in a ring that has wrapped.
  TrendHistory history(120s, 1000);
  std::vector<Sample> all;
  for (int i = 0; i < 1500; ++i) {
    const Sample s{milliseconds(i * 100), static_cast<float>(i % 50) - 60.0f};
    all.push_back(s);
    history.Add(kStart + s.at, s.level);
  }
  std::vector<TrendPoint> outline;
  history.Outline(20, outline);
  ASSERT_LE(outline.size(), 40u);
  ASSERT_GE(outline.size(), 20u);
  for (std::size_t i = 1; i < outline.size(); ++i) {
    EXPECT_LT(outline[i - 1].time, outline[i].time) << i;
  }
  // Each column of 6 s holds more than a tooth, so its lowest and highest are the tooth's.
  float lowest = 0.0f;
  float highest = -100.0f;
  for (const TrendPoint& p : outline) {
    lowest = std::min(lowest, p.level);
    highest = std::max(highest, p.level);
  }
  EXPECT_EQ(lowest, -60.0f);
  EXPECT_EQ(highest, -11.0f);
  // The last column, from 143.9 s: its first highest (144.9 s) and then its first lowest.
  EXPECT_EQ(outline[outline.size() - 2].time, kStart + 144'900ms);
  EXPECT_EQ(outline.back().time, kStart + 145'000ms);

  // Few samples are drawn as they are.
  TrendHistory few(120s, 1000);
  for (int i = 0; i < 5; ++i) few.Add(kStart + seconds(i), static_cast<float>(-i));
  few.Outline(20, outline);
  ASSERT_EQ(outline.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(outline[static_cast<std::size_t>(i)].time, kStart + seconds(i));
    EXPECT_EQ(outline[static_cast<std::size_t>(i)].level, static_cast<float>(-i));
  }
}

TEST(TrendHistory, PublishedLevelRoundsAsThePublishedText) {
  for (const float level : {-12.25f, 12.25f, -0.05f, 0.05f, -0.04f, -79.95f, 13.0f, -40.04f}) {
    EXPECT_EQ(ApplyNumberPattern(PublishedLevel(level), NumberPattern::Level),
              ApplyNumberPattern(level, NumberPattern::Level))
        << level;
  }
  for (float level = -90.0f; level < 20.0f; level += 0.0123f) {
    ASSERT_EQ(ApplyNumberPattern(PublishedLevel(level), NumberPattern::Level),
              ApplyNumberPattern(level, NumberPattern::Level))
        << level;
  }
}

TEST(TrendHistory, DrawingWaitsForTheLineToMoveAPixel) {
  struct Case {
    double pixels;
    milliseconds expected;
  };
  for (const Case c : {Case{480.0, 250ms}, Case{1200.0, 100ms}, Case{2400.0, 100ms},
                       Case{0.0, 100ms}, Case{-5.0, 100ms}, Case{std::nan(""), 100ms}}) {
    EXPECT_EQ(TrendDrawInterval(120s, c.pixels, 100ms), c.expected) << c.pixels;
  }
}

TEST(TrendHistory, LevelAxisFitsTheSpanWithAMargin) {
  struct Case {
    double lowest, highest;
    LevelAxisFit expected;
  };
  const Case cases[] = {
      {-40.0, 0.0, {-44.0, 4.0, 10.0}},
      {-7.0, -7.0, {-7.5, -6.5, 0.2}},  // flat: half a dB each way
      {-24.5, -20.0, {-25.0, -19.5, 2.0}},
      {-80.0, 13.0, {-89.3, 22.3, 50.0}},
      {-20.4, -20.3, {-20.9, -19.8, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lowest);
    const LevelAxisFit fit = FitLevelAxis(c.lowest, c.highest);
    EXPECT_NEAR(fit.minimum, c.expected.minimum, 1e-9);
    EXPECT_NEAR(fit.maximum, c.expected.maximum, 1e-9);
    EXPECT_NEAR(fit.tickInterval, c.expected.tickInterval, 1e-9);
  }
}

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
  ASSERT_TRUE(pty.IsOpen());
  PointComAt(1, pty.DevicePath());
  WriteDefaultCalFile();
  StoreSetting("ZerodBmRange2", "2519");
  StoreSetting("Minus40dBmRange2", "913");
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
  std::size_t published = 0;
  QObject::connect(&TheProgram().Published(), &Publication::ReadingPublished, &window,
                   [&published](const PublishedReading& reading) {
                     if (reading.real) ++published;
                   });
  int passes = 0;
  Loop().onPass = [&](std::optional<float>) {
    if (++passes == 80) QTimer::singleShot(0, &window, [&window] { window.cmdStop->click(); });
  };
  std::jthread meter([&pty](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      if (pty.HeldOpenBy(0)) pty.Write("\r\n1700 x");
      std::this_thread::sleep_for(5ms);
    }
  });
  QTest::mouseClick(window.cmdContinuous, Qt::LeftButton);
  Loop().onPass = nullptr;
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
