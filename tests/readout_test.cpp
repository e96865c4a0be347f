// The readout's core: the units and their digits, the statistics since a reset, the limits with
// their hysteresis, and the readout's entries in the settings store.
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "readout/limit_watch.h"
#include "readout/readout_settings.h"
#include "readout/readout_statistics.h"
#include "readout/readout_units.h"
#include "settings/settings_store.h"

namespace kestrova {
namespace {

// Pins down the readout's calculations without a window, a meter or a settings file. Most tests
// walk a table of cases through one function or object and compare exact text, figures or states.
// The limit tests feed several levels to one watch in order, because each verdict depends on the
// state the previous level left. The settings tests work on a map-backed store defined midway and
// look at the raw stored text as well as the value read back, so a change in the stored form shows
// up even when reading and writing still agree.
TEST(ReadoutUnits, LevelTextInEachUnit) {
  struct Case {
    double dbm;
    ReadoutUnit unit;
    char separator;
    const char* expected;
  };
  // dBm keeps two decimals and the power units three significant digits: -23.5 dBm is 10^-2.35 =
  // 0.004467 mW, shown as 0.00447 mW or 4.47 µW. The separator passed in replaces the point in the
  // number.
  const Case cases[] = {
      {-23.5, ReadoutUnit::Dbm, '.', "-23.50 dBm"},
      {0.0, ReadoutUnit::Dbm, '.', "0.00 dBm"},
      {-0.001, ReadoutUnit::Dbm, '.', "0.00 dBm"},  // no minus on a zero
      {13.456, ReadoutUnit::Dbm, ',', "13,46 dBm"},
      {0.0, ReadoutUnit::Milliwatt, '.', "1.00 mW"},
      {10.0, ReadoutUnit::Milliwatt, '.', "10.0 mW"},
      {20.0, ReadoutUnit::Milliwatt, '.', "100 mW"},
      {30.0, ReadoutUnit::Milliwatt, '.', "1000 mW"},
      {-23.5, ReadoutUnit::Milliwatt, '.', "0.00447 mW"},
      {-23.5, ReadoutUnit::Microwatt, '.', "4.47 \u00b5W"},
      {-23.5, ReadoutUnit::Microwatt, ',', "4,47 \u00b5W"},
      {-30.0, ReadoutUnit::Microwatt, '.', "1.00 \u00b5W"},
      {9.99996, ReadoutUnit::Milliwatt, '.', "10.0 mW"},  // the rounding carries a digit
      {30.0, ReadoutUnit::Watt, '.', "1.00 W"},
      {0.0, ReadoutUnit::Watt, '.', "0.00100 W"},
      {-23.5, ReadoutUnit::Watt, '.', "4.47E-06 W"},  // mostly zeros in fixed form
      {-80.0, ReadoutUnit::Microwatt, '.', "1.00E-05 \u00b5W"},
      {110.0, ReadoutUnit::Milliwatt, '.', "1.00E+11 mW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(LevelText(c.dbm, c.unit, c.separator), c.expected);
  }
}

// A gain carries an explicit plus, while zero has no sign. The sign follows the rounded value:
// -0.004 rounds to 0.00 and loses its minus.
TEST(ReadoutUnits, RelativeTextHasItsSign) {
  struct Case {
    double db;
    const char* expected;
  };
  const Case cases[] = {
      {-3.5, "-3.50 dB"},  {1.25, "+1.25 dB"},  {0.0, "0.00 dB"},
      {-0.004, "0.00 dB"}, {40.0, "+40.00 dB"},
  };
  for (const Case& c : cases) EXPECT_EQ(RelativeText(c.db), c.expected);
}

TEST(ReadoutUnits, StoredNamesReadBackAndUnknownOnesDoNot) {
  for (ReadoutUnit unit : kReadoutUnits) {
    // The stored spelling need not be the shown name (Microwatt is stored as uW), so both must
    // lead back to the same unit.
    EXPECT_EQ(UnitFromSettingText(UnitSettingText(unit)), unit);
    EXPECT_EQ(UnitFromSettingText(UnitName(unit)), unit);
  }
  EXPECT_EQ(UnitFromSettingText("MW"), ReadoutUnit::Milliwatt);  // names match in any case
  EXPECT_EQ(UnitFromSettingText("dbm"), ReadoutUnit::Dbm);
  // The whole text has to match: dB is not taken as the start of dBm, and the blank after mW is
  // not trimmed.
  for (const char* text : {"", "kW", "dB", "mW "}) EXPECT_FALSE(UnitFromSettingText(text)) << text;
}

TEST(ReadoutStatistics, KnownLevelsGiveTheFiguresWorkedOutByHand) {
  ReadoutStatistics statistics;
  EXPECT_EQ(statistics.Count(), 0u);
  // With no levels the figures are empty optionals, so a caller has to test them before
  // dereferencing.
  EXPECT_FALSE(statistics.LowestDbm());
  EXPECT_FALSE(statistics.MeanMilliwatts());
  EXPECT_FALSE(statistics.StdDevDb());

  // 1 mW, 10 mW, 0.1 mW and 1 mW: the mean of the power is 3.025 mW (4.807 dBm), while the
  // mean of the dBm values would be 0; the levels 0, 10, -10, 0 deviate by sqrt(200 / 3).
  for (double dbm : {0.0, 10.0, -10.0, 0.0}) statistics.Add(dbm);
  EXPECT_EQ(statistics.Count(), 4u);
  // The extremes are levels handed in unchanged, so they compare exactly; the means and the
  // deviation are computed and need a tolerance.
  EXPECT_EQ(*statistics.LowestDbm(), -10.0);
  EXPECT_EQ(*statistics.HighestDbm(), 10.0);
  EXPECT_NEAR(*statistics.MeanMilliwatts(), 3.025, 1e-12);
  EXPECT_NEAR(*statistics.MeanDbm(), 10.0 * std::log10(3.025), 1e-12);
  // The squares are divided by n - 1 = 3, giving about 8.16 dB; dividing by n = 4 would give 7.07.
  EXPECT_NEAR(*statistics.StdDevDb(), std::sqrt(200.0 / 3.0), 1e-12);

  statistics.Reset();
  EXPECT_EQ(statistics.Count(), 0u);
  EXPECT_FALSE(statistics.HighestDbm());
  statistics.Add(-20.0);
  EXPECT_EQ(*statistics.LowestDbm(), -20.0);
  // This check would expose extremes left over from before the reset: the old highest of 10 would
  // survive, whereas -20 undercuts the old lowest of -10 either way.
  EXPECT_EQ(*statistics.HighestDbm(), -20.0);
  EXPECT_NEAR(*statistics.MeanDbm(), -20.0, 1e-12);
  EXPECT_FALSE(statistics.StdDevDb());  // one level has no spread
}

TEST(ReadoutStatistics, ALongSteadyRunKeepsItsSpreadExact) {
  // A million levels near -20 dBm alternating by 0.1 dB: running sums of squares would lose
  // the spread to cancellation.
  ReadoutStatistics statistics;
  constexpr int kCount = 1'000'000;
  for (int i = 0; i < kCount; ++i) statistics.Add(i % 2 == 0 ? -20.05 : -19.95);
  const double n = kCount;
  // The even count puts the mean at -20, so each level deviates by 0.05 and the squares sum to n *
  // 0.0025; dividing by n - 1 and taking the root gives this figure.
  EXPECT_NEAR(*statistics.StdDevDb(), 0.05 * std::sqrt(n / (n - 1.0)), 1e-9);
}

TEST(LimitWatch, HysteresisKeepsALevelOnTheLimitFromFlickering) {
  struct Step {
    double dbm;
    LimitState expected;
  };
  struct Case {
    const char* name;
    // Initialised in the order low, high, hysteresis; an empty optional means that limit is off.
    LimitSettings limits;
    std::vector<Step> steps;
  };
  // Going out takes effect at once; only the way back in is delayed. With a lower limit of -40 and
  // 0.5 dB, Low ends above -39.5, so -39.8 holds it and -39.4 releases it. With no hysteresis a
  // level exactly on the limit still holds High, because the release needs a level strictly
  // inside.
  const Case cases[] = {
      {"upper only",
       {std::nullopt, -20.0, 0.5},
       {{-21.0, LimitState::Pass},
        {-20.0, LimitState::Pass},  // on the limit is inside
        {-19.9, LimitState::High},
        {-20.3, LimitState::High},  // back by less than the hysteresis
        {-20.5, LimitState::High},  // by exactly the hysteresis
        {-20.6, LimitState::Pass},  // by more
        {-19.9, LimitState::High}}},
      {"lower only",
       {-40.0, std::nullopt, 0.5},
       {{-40.1, LimitState::Low},  // the first level may already be outside
        {-39.8, LimitState::Low},
        {-39.4, LimitState::Pass},
        {-40.0, LimitState::Pass}}},
      {"both, straight across",
       {-40.0, -20.0, 1.0},
       {{-30.0, LimitState::Pass},
        {-10.0, LimitState::High},
        {-50.0, LimitState::Low},  // from above straight below
        {-39.5, LimitState::Low},
        {-38.9, LimitState::Pass}}},
      {"no hysteresis",
       {std::nullopt, 0.0, 0.0},
       {{0.1, LimitState::High}, {0.0, LimitState::High}, {-0.1, LimitState::Pass}}},
      {"no limits", {}, {{-100.0, LimitState::None}, {100.0, LimitState::None}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own watch, since a state carried over from the previous case would
    // change the first verdict.
    LimitWatch watch;
    watch.SetLimits(c.limits);
    EXPECT_EQ(watch.State(), LimitState::None);  // nothing judged yet
    for (const Step& step : c.steps) {
      EXPECT_EQ(watch.Follow(step.dbm), step.expected) << step.dbm;
    }
  }
}

TEST(LimitWatch, NewLimitsJudgeTheNextLevelAfresh) {
  LimitWatch watch;
  watch.SetLimits({std::nullopt, -20.0, 0.5});
  EXPECT_EQ(watch.Follow(-19.0), LimitState::High);
  watch.SetLimits({std::nullopt, -18.0, 0.5});
  EXPECT_EQ(watch.State(), LimitState::None);
  // If High survived the change, -18.2 would still be High, as the new release point is -18.5.
  // Pass shows that setting limits drops the old state.
  EXPECT_EQ(watch.Follow(-18.2), LimitState::Pass);  // within the old hysteresis, inside the new
  watch.SetLimits({});
  EXPECT_EQ(watch.Follow(-18.2), LimitState::None);
}

// A first level outside a limit counts as a crossing, a first level inside does not. A jump from
// High to Low is a crossing too, and switching the limits off is none, even from High.
TEST(LimitWatch, CrossingsAreTheMovesOutAndBackIn) {
  using enum LimitState;
  struct Case {
    LimitState before, after;
    bool crossing;
  };
  const Case cases[] = {
      {None, Pass, false}, {None, High, true},  {None, Low, true},   {Pass, High, true},
      {Pass, Low, true},   {High, Pass, true},  {Low, Pass, true},   {High, Low, true},
      {Pass, Pass, false}, {High, None, false}, {Pass, None, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLimitCrossing(c.before, c.after), c.crossing)
        << LimitStateText(c.before) << " to " << LimitStateText(c.after);
  }
  EXPECT_STREQ(LimitStateText(Pass), "pass");
  EXPECT_STREQ(LimitStateText(Low), "low");
  EXPECT_STREQ(LimitStateText(High), "high");
  EXPECT_STREQ(LimitStateText(None), "");
}

// A store in memory: names as given (the callers here spell them one way).
class MemoryStore final : public SettingsStore {
 public:
  std::string ReadSetting(std::string_view application, std::string_view section,
                          std::string_view key, std::string_view defaultText) const override {
    // An entry holding empty text is returned as empty; the default stands in only for a name that
    // was never written.
    const auto found = entries_.find(Name(application, section, key));
    return found != entries_.end() ? found->second : std::string(defaultText);
  }
  bool WriteSetting(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view text) override {
    // Overwrites an earlier entry and reports success every time, so these tests do not exercise a
    // failed write.
    entries_[Name(application, section, key)] = std::string(text);
    return true;
  }
  std::string Entry(std::string_view key) const {
    // The marker keeps an absent entry apart from one stored as empty, which is how a switched-off
    // limit is written.
    return ReadSetting("Kestrova", kSettingsSection, key, "<missing>");
  }
  // Puts raw text in the store, bypassing the formatting of the Write functions, so that
  // unreadable entries can be tried.
  void Set(std::string_view key, std::string_view text) {
    WriteSetting("Kestrova", kSettingsSection, key, text);
  }

 private:
  static std::string Name(std::string_view a, std::string_view s, std::string_view k) {
    // The slash keeps the three parts apart as long as none contains one; matching is exact,
    // including case.
    return std::string(a) + "/" + std::string(s) + "/" + std::string(k);
  }
  std::map<std::string, std::string> entries_;
};

TEST(ReadoutSettings, OffsetsReadByTheNumberRulesWithinTheirRange) {
  struct Case {
    const char* text;
    char separator;
    float expected;
  };
  // Both ends of the range, -100 and 100, are accepted. With a point as separator, 12,5 is refused
  // as a whole and not read as 12.
  const Case cases[] = {
      {"30", '.', 30.0f},     {"-12.5", '.', -12.5f}, {"-12,5", ',', -12.5f}, {"100", '.', 100.0f},
      {"-100", '.', -100.0f}, {"100.5", '.', 0.0f},  // out of range: the default
      {"abc", '.', 0.0f},     {"", '.', 0.0f},        {"1e1", '.', 10.0f},    {"12,5", '.', 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MemoryStore store;
    store.Set("OffsetRange3", c.text);
    const PerRange offsets = ReadRangeOffsets(store, c.separator);
    // The array is indexed by the range number in the key. Exact comparison works because these
    // values have exact float forms.
    EXPECT_EQ(offsets[3], c.expected);
    EXPECT_EQ(offsets[1], 0.0f);  // no entry
  }
  MemoryStore store;
  ASSERT_TRUE(WriteRangeOffset(store, 2, -6.25, ','));
  // The text uses the separator given, so it must be read with the same one; read with a point, a
  // comma number falls back to 0.
  EXPECT_EQ(store.Entry("OffsetRange2"), "-6,25");
  EXPECT_EQ(ReadRangeOffsets(store, ',')[2], -6.25f);
}

TEST(ReadoutSettings, LimitsAndReferenceAreEmptyWhenOffAndRoundTrip) {
  MemoryStore store;
  LimitSettings limits = ReadLimitSettings(store, '.');
  EXPECT_FALSE(limits.Any());
  EXPECT_EQ(limits.hysteresis, 0.5);
  EXPECT_FALSE(ReadRelativeReference(store, '.'));
  EXPECT_EQ(ReadReadoutUnit(store), ReadoutUnit::Dbm);
  EXPECT_FALSE(ReadLimitBeep(store));

  ASSERT_TRUE(WriteLimitSettings(store, {-40.0, -20.5, 1.5}, '.'));
  EXPECT_EQ(store.Entry("LimitLow"), "-40");
  EXPECT_EQ(store.Entry("LimitHigh"), "-20.5");
  EXPECT_EQ(store.Entry("LimitHysteresis"), "1.5");
  limits = ReadLimitSettings(store, '.');
  EXPECT_EQ(limits.low, -40.0);
  EXPECT_EQ(limits.high, -20.5);
  EXPECT_EQ(limits.hysteresis, 1.5);
  // Switching a limit off has to overwrite its entry with empty text, or the earlier -40 would
  // come back at the next read.
  ASSERT_TRUE(WriteLimitSettings(store, {std::nullopt, -20.5, 1.5}, '.'));
  EXPECT_EQ(store.Entry("LimitLow"), "");
  EXPECT_FALSE(ReadLimitSettings(store, '.').low);

  // A hysteresis that is no number, or negative, is the default.
  for (const char* text : {"-1", "x", "", "25"}) {
    // 25 is a valid number but still gives the default, so the accepted range ends below it; 1.5
    // was accepted above.
    store.Set("LimitHysteresis", text);
    EXPECT_EQ(ReadLimitSettings(store, '.').hysteresis, 0.5) << text;
  }
  store.Set("LimitHigh", "loud");
  // A limit that cannot be read counts as off, not as zero, which would be a real limit at 0 dBm.
  EXPECT_FALSE(ReadLimitSettings(store, '.').high);

  ASSERT_TRUE(WriteRelativeReference(store, -20.0, '.'));
  EXPECT_EQ(store.Entry("RelativeReference"), "-20");
  EXPECT_EQ(ReadRelativeReference(store, '.'), -20.0);
  ASSERT_TRUE(WriteRelativeReference(store, std::nullopt, '.'));
  EXPECT_EQ(store.Entry("RelativeReference"), "");

  ASSERT_TRUE(WriteReadoutUnit(store, ReadoutUnit::Microwatt));
  // The stored name is plain ASCII, with u in place of the micro sign.
  EXPECT_EQ(store.Entry("ReadoutUnit"), "uW");
  EXPECT_EQ(ReadReadoutUnit(store), ReadoutUnit::Microwatt);
  store.Set("ReadoutUnit", "furlongs");
  // An unknown unit name falls back to dBm, the same as a missing entry.
  EXPECT_EQ(ReadReadoutUnit(store), ReadoutUnit::Dbm);

  ASSERT_TRUE(WriteLimitBeep(store, true));
  EXPECT_EQ(store.Entry("LimitBeep"), "1");
  EXPECT_TRUE(ReadLimitBeep(store));
}

}  // namespace
}  // namespace kestrova
