// The history behind the trend window, as tables: the span's statistics, its thinned line, the
// published rounding, the drawing pace and the level axis. Plain C++: runs without Qt.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include "base/number_text.h"
#include "trend/trend_history.h"

namespace kestrova {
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

}  // namespace
}  // namespace kestrova
