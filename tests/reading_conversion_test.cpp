// Tests of the conversion of counts into dBm (full table and quick line), the nine-pass
// smoothing and the millisecond wait.
#include "measure/reading_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "measure/delay.h"

namespace kestrova {
namespace {

// 200 + 40 k: 200 at -80 dBm, 3400 at 0 dBm, 3920 at +13 dBm.
CalTableArray StraightTable(std::vector<std::pair<int, float>> changes = {}) {
  // Value-initialised, so an entry the loop did not reach would be 0 rather than garbage.
  CalTableArray table{};
  for (int k = 0; k < kCalTableSize; ++k) table[k] = static_cast<float>(200 + 40 * k);
  // Changes go in after the straight fill, so a case names only the entries it bends: {61, 2480}
  // replaces the 2640 the formula gives. The index is not checked here and must lie within the
  // table.
  for (const auto& [index, count] : changes) table[index] = count;
  return table;
}

// An empty level means the conversion must yield no value, which differs from a level of 0.0, the
// proper result for a count of 3400.
struct FullTableCase {
  const char* name;
  CalTableArray table;
  float reading;
  std::optional<float> level;
};

// Entry k stands for k - 80 dBm. 3420 lies halfway between entry 80 (3400) and entry 81 (3440),
// hence 0.5. With entry 0 raised to 300, entry 1 stays at 240; the span of -60 is taken as 1, so
// 220 gives -80 + (220 - 300) / 1 = -160.
TEST(FullTableLevelTest, Table) {
  const FullTableCase cases[] = {
      {"exact hit at 0 dBm", StraightTable(), 3400.0f, 0.0f},
      {"exact hit at +13 dBm", StraightTable(), 3920.0f, 13.0f},
      {"between two entries", StraightTable(), 3420.0f, 0.5f},
      {"entry 0 is reached by interpolation", StraightTable(), 200.0f, -80.0f},
      {"below entry 0, first segment's slope", StraightTable(), 180.0f, -80.5f},
      {"above entry 93, last segment's slope", StraightTable(), 3960.0f, 14.0f},
      {"a span of 0.4 counts as 1", StraightTable({{50, 2200.0f}, {51, 2200.4f}}), 2200.25f,
       -29.75f},
      {"a negative span counts as 1", StraightTable({{0, 300.0f}}), 220.0f, -160.0f},
      // Entry 61 falls below 60: the search passes it and stops at 62, so the segment 61..62
      // (2480 .. 2680) decides.
      {"a falling table", StraightTable({{61, 2480.0f}}), 2630.0f, -18.25f},
      {"a count of 0 converts to nothing", StraightTable(), 0.0f, std::nullopt},
      {"a count of 0 is nothing even where the table holds 0", StraightTable({{0, 0.0f}}), 0.0f,
       std::nullopt},
      {"a level beyond the float's range", StraightTable({{92, -3.0e38f}, {93, -2.9e38f}}), 3.0e38f,
       std::nullopt},
  };
  for (const FullTableCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares presence as well as value, and without tolerance: the expected levels are multiples
    // of 0.25, which a float holds exactly.
    EXPECT_EQ(FullTableLevel(c.reading, c.table), c.level);
  }
}

// The two counts lie 40 dB apart, so the slope is their difference over 40: (666 - 266) / 40 = 10.
// Swapped points keep their negative sign, and equal points give 0, which QuickLineLevel turns
// into an empty result.
TEST(QuickLineTest, SlopeIsCountsPerDb) {
  EXPECT_EQ(QuickLineSlope(666.0f, 266.0f), 10.0f);
  EXPECT_EQ(QuickLineSlope(2519.0f, 913.0f), 40.15f);
  EXPECT_EQ(QuickLineSlope(500.0f, 500.0f), 0.0f);
  EXPECT_EQ(QuickLineSlope(266.0f, 666.0f), -10.0f);
}

// The slope is given directly instead of as two counts, so a case can set one such as 1.0e-3
// without finding points for it.
struct QuickLineCase {
  const char* name;
  float reading;
  float activeZero;
  float countsPerDb;
  std::optional<float> level;
};

// The level is (reading - activeZero) / countsPerDb, as in (765 - 640) / 10 = 12.5. Unlike the
// full table, a count of 0 is an ordinary input. At the 0 dBm count a zero slope would mean 0 / 0,
// so it too must come out empty.
TEST(QuickLineLevelTest, Table) {
  const QuickLineCase cases[] = {
      {"the 0 dBm count", 640.0f, 640.0f, 10.0f, 0.0f},
      {"the -40 dBm count", 240.0f, 640.0f, 10.0f, -40.0f},
      {"above the 0 dBm count", 765.0f, 640.0f, 10.0f, 12.5f},
      {"a count of 0 is converted", 0.0f, 640.0f, 10.0f, -64.0f},
      {"a negative slope is used as it comes", 240.0f, 640.0f, -10.0f, 40.0f},
      {"a zero slope", 240.0f, 640.0f, 0.0f, std::nullopt},
      {"a zero slope at the 0 dBm count", 640.0f, 640.0f, 0.0f, std::nullopt},
      {"a difference beyond the float's range", 3.0e38f, -3.0e38f, 10.0f, std::nullopt},
      {"a level beyond the float's range", 3.0e38f, 0.0f, 1.0e-3f, std::nullopt},
  };
  for (const QuickLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuickLineLevel(c.reading, c.activeZero, c.countsPerDb), c.level);
  }
}

// Halves go to the even integer before the division by 9 truncates: 13 + 4.5 = 17.5 becomes 18 and
// gives 2, while 12 + 4.5 = 16.5 becomes 16 and gives 1.
TEST(SmoothingTest, RoundsTheSumPlusFourAndAHalf) {
  // An odd sum that leaves 4 when divided by 9 comes out one above the nearest integer.
  const std::pair<HistoryArray, std::optional<float>> cases[] = {
      {{1, 1, 1, 1, 1, 1, 1, 1, 5}, 2.0f},     // 13
      {{12, 0, 0, 0, 0, 0, 0, 0, 0}, 1.0f},    // 12
      {{2, 2, 2, 2, 2, 2, 2, 2, 1}, 2.0f},     // 17
      {{0, 0, 0, 0, 0, 0, 0, 0, 22}, 2.0f},    // 22
      {{3, 3, 3, 3, 3, 4, 4, 4, 4}, 4.0f},     // 31
      {{-14, 0, 0, 0, 0, 0, 0, 0, 0}, -1.0f},  // -9.5 goes to even -10; the quotient truncates
      {{3e8f, 3e8f, 3e8f, 3e8f, 3e8f, 3e8f, 3e8f, 3e8f, 3e8f}, std::nullopt},  // past 2^31
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(SmoothedReading(cases[i].first), cases[i].second) << "case " << i;
  }
}

TEST(SmoothingTest, ClimbsFromZerosOverNinePasses) {
  HistoryArray history{};
  // Two passes beyond the history's size show that the result stays at 900 once every zero has
  // been pushed out.
  for (int pass = 1; pass <= kHistorySize + 2; ++pass) {
    PushHistory(history, 900.0f);
    // After p passes the sum is 900 p; the added 4.5 is lost in the truncating division, which
    // leaves 100 p.
    const float expected = static_cast<float>(100 * std::min(pass, kHistorySize));
    EXPECT_EQ(SmoothedReading(history), expected) << "pass " << pass;
  }
}

// Ten different counts go into nine places, so 1 must drop out. Equal counts, as in the climbing
// test, could not reveal a wrong order.
TEST(SmoothingTest, PushPutsTheNewestFirstAndDropsTheOldest) {
  HistoryArray history{};
  for (int count = 1; count <= 10; ++count) PushHistory(history, static_cast<float>(count));
  EXPECT_EQ(history, (HistoryArray{10, 9, 8, 7, 6, 5, 4, 3, 2}));
}

TEST(DelayTest, SleepsAtLeastTheTimeAndAtLeastOnce) {
  using Clock = std::chrono::steady_clock;
  // Each pair holds the time asked for and the shortest wait accepted: 2.5 must not be cut to 2,
  // and zero or negative times still wait 1 ms.
  const std::pair<double, double> cases[] = {{5.0, 5.0}, {2.5, 2.5}, {0.0, 1.0}, {-3.0, 1.0}};
  for (const auto& [milliseconds, shortest] : cases) {
    // A steady clock is not moved by changes to the system time, which could otherwise falsify the
    // measured wait.
    const Clock::time_point start = Clock::now();
    Delay(milliseconds);
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_GE(took, shortest) << "Delay(" << milliseconds << ")";
    // Generous for a loaded machine; it catches a wait that never ends close to the time.
    EXPECT_LT(took, shortest + 30.0) << "Delay(" << milliseconds << ")";
  }
}

}  // namespace
}  // namespace kestrova
