// Tests of the settings start-up restores: defaults, stored values, the read order, and the
// fall-back to a read's default for text that is not a usable number.
#include "settings/startup_settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {
namespace {

// An in-memory store whose names match without regard to case, recording every read.
class FakeStore final : public SettingsStore {
 public:
  // Holds what the order tests compare: the key and the default text handed over with it. The
  // defaulted comparison lets whole vectors of reads be checked at once.
  struct Read {
    std::string key;
    std::string defaultText;
    bool operator==(const Read&) const = default;
  };

  std::string ReadSetting(std::string_view application, std::string_view section,
                          std::string_view key, std::string_view defaultText) const override {
    // Recorded before the lookup, so a read counts whether or not the key is stored.
    reads_.push_back({std::string(key), std::string(defaultText)});
    const auto found = entries_.find(Address(application, section, key));
    // The default is returned only for a key that is absent. A key stored with empty text gives
    // "", which the reader itself has to turn into its default.
    return found == entries_.end() ? std::string(defaultText) : found->second;
  }

  bool WriteSetting(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view text) override {
    entries_[Address(application, section, key)] = std::string(text);
    return true;
  }

  // Stores under the application and section the settings are read from, so tests name only the
  // key.
  void Store(std::string_view key, std::string_view text) {
    WriteSetting("Kestrova", kSettingsSection, key, text);
  }

  const std::vector<Read>& reads() const { return reads_; }

 private:
  static std::string Address(std::string_view application, std::string_view section,
                             std::string_view key) {
    // The newlines keep the parts apart: "ab" with "c" and "a" with "bc" would otherwise join to
    // the same address.
    std::string address =
        std::string(application) + '\n' + std::string(section) + '\n' + std::string(key);
    // Lower-casing makes "Commport" and "CommPort" one entry. The cast to unsigned char is needed
    // because tolower is undefined for negative values.
    for (char& c : address) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return address;
  }

  std::map<std::string, std::string> entries_;
  // Mutable because ReadSetting is const in the interface but has to record its call.
  mutable std::vector<Read> reads_;
};

// Ranges count from 1, so slot 0 is a filler. Comparisons cover it too, which means the code under
// test must leave it at 0.
PerRange Ranges(float r1, float r2, float r3, float r4) { return {0.0f, r1, r2, r3, r4}; }

TEST(StartupSettingsTest, EmptyStoreGivesTheDefaultsInReadOrder) {
  FakeStore store;
  const StartupSettings settings = ReadStartupSettings(store, '.');
  EXPECT_EQ(settings.points.ZeroReading, Ranges(666, 666, 666, 666));
  EXPECT_EQ(settings.points.Minus40Reading, Ranges(266, 266, 266, 266));
  EXPECT_EQ(settings.CommPortNumber, 1);
  EXPECT_EQ(settings.FullCalibration, 0);

  // Both the order of the keys and the exact default texts are fixed here, because the store is
  // handed text and not numbers.
  const std::vector<FakeStore::Read> expected = {
      {"ZerodBmRange1", "666"},    {"ZerodBmRange2", "666"},    {"ZerodBmRange3", "666"},
      {"ZerodBmRange4", "666"},    {"Minus40dBmRange1", "266"}, {"Minus40dBmRange2", "266"},
      {"Minus40dBmRange3", "266"}, {"Minus40dBmRange4", "266"}, {"CommPort", "1"},
      {"FullCalibration", "0"},
  };
  EXPECT_EQ(store.reads(), expected);
}

// Puts a distinct value under almost every key, so a mix-up between ranges shows. A fraction, a
// negative count and an exponent, "1E+03" read as 1000, are accepted as well.
TEST(StartupSettingsTest, StoredValuesAreRead) {
  FakeStore store;
  const std::pair<std::string_view, std::string_view> stored[] = {
      {"ZerodBmRange1", "2556"},   {"ZerodBmRange2", "2519.5"},   {"ZerodBmRange3", "2501"},
      {"ZerodBmRange4", "-12"},    {"Minus40dBmRange1", "915"},   {"Minus40dBmRange2", "913"},
      {"Minus40dBmRange3", "872"}, {"Minus40dBmRange4", "1E+03"}, {"CommPort", "5"},
      {"FullCalibration", "1"},
  };
  for (const auto& [key, text] : stored) store.Store(key, text);
  // Another application's entries are not ours.
  store.WriteSetting("QelMeter", kSettingsSection, "ZerodBmRange1", "1");

  const StartupSettings settings = ReadStartupSettings(store, '.');
  EXPECT_EQ(settings.points.ZeroReading, Ranges(2556, 2519.5f, 2501, -12));
  EXPECT_EQ(settings.points.Minus40Reading, Ranges(915, 913, 872, 1000));
  EXPECT_EQ(settings.CommPortNumber, 5);
  EXPECT_EQ(settings.FullCalibration, 1);
}

// The value a key's read produced.
double ValueOf(const StartupSettings& settings, std::string_view key) {
  // Matches the spelling used in the cases below. The reads ask for "CommPort", and the store
  // treats the two as one.
  if (key == "Commport") return settings.CommPortNumber;
  if (key == "FullCalibration") return settings.FullCalibration;
  // The range is the key's last digit: "Minus40dBmRange4" gives '4' - '0' = 4, which indexes the
  // arrays directly because their slot 0 is unused.
  const int range = key.back() - '0';
  return key.starts_with("Zero") ? settings.points.ZeroReading[range]
                                 : settings.points.Minus40Reading[range];
}

struct TextCase {
  const char* key;
  const char* text;
  double value;
  char decimalSeparator = '.';
};

TEST(StartupSettingsTest, EachTextGivesItsValueOrItsReadsDefault) {
  const TextCase cases[] = {
      // Counts: not a number, or beyond a float, fall back to the start-up default.
      {"ZerodBmRange1", "abc", 666},
      {"ZerodBmRange1", "", 666},
      {"ZerodBmRange3", "1e39", 666},
      {"Minus40dBmRange4", "12x", 266},
      {"Minus40dBmRange2", " 913", 913},
      {"ZerodBmRange2", "2519,5", 2519.5, ','},
      {"ZerodBmRange2", "2519.5", 666, ','},
      // The port: a leading number is taken, a text without one is 0, no range test.
      {"Commport", "5", 5},
      {"Commport", " 3", 3},
      {"Commport", "3abc", 3},
      {"Commport", "abc", 0},
      {"Commport", "-1", -1},
      {"Commport", "17", 17},
      {"Commport", "99999999", 1},
      {"Commport", "1e999", 1},
      // The check box: only its three states.
      {"FullCalibration", "1", 1},
      {"FullCalibration", "2", 2},
      {"FullCalibration", "7", 0},
      {"FullCalibration", "-1", 0},
      {"FullCalibration", "abc", 0},
      {"FullCalibration", "99999", 0},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = \"" + c.text + "\"");
    // A fresh store for each case, so that no earlier text remains and the count of reads starts
    // at zero.
    FakeStore store;
    store.Store(c.key, c.text);
    const StartupSettings settings = ReadStartupSettings(store, c.decimalSeparator);
    // An exact comparison works because each expected value, 2519.5 included, can be held exactly
    // by a float and is unchanged when widened to double.
    EXPECT_EQ(ValueOf(settings, c.key), c.value);
    EXPECT_EQ(store.reads().size(), 10u);  // a bad text does not cut the reads short
  }
}

TEST(QuickCalibrationReadTest, CancelDefaultsAndStoredValues) {
  // Cancel has defaults of its own, different for each range, where start-up uses 666 and 266
  // throughout.
  const PerRange zeroDefaults = Ranges(2556, 2519, 2501, 2501);
  const PerRange minus40Defaults = Ranges(915, 913, 872, 872);

  FakeStore empty;
  QuickCalibrationPoints points =
      ReadQuickCalibration(empty, '.', CancelQuickCalibrationDefaults());
  EXPECT_EQ(points.ZeroReading, zeroDefaults);
  EXPECT_EQ(points.Minus40Reading, minus40Defaults);
  // Four zero counts and four at -40, without the port or the check box. The size is asserted
  // before the elements are indexed.
  ASSERT_EQ(empty.reads().size(), 8u);
  EXPECT_EQ(empty.reads()[1], (FakeStore::Read{"ZerodBmRange2", "2519"}));
  EXPECT_EQ(empty.reads()[7], (FakeStore::Read{"Minus40dBmRange4", "872"}));

  FakeStore stored;
  stored.Store("zerodbmrange2", "2600");
  // One unusable text affects its own key alone: range 3 falls back to 872, while range 2 keeps
  // the stored 2600.
  stored.Store("Minus40dBmRange3", "x");
  points = ReadQuickCalibration(stored, '.', CancelQuickCalibrationDefaults());
  EXPECT_EQ(points.ZeroReading, Ranges(2556, 2600, 2501, 2501));
  EXPECT_EQ(points.Minus40Reading, Ranges(915, 913, 872, 872));
}

TEST(QuickCalibrationWriteTest, WritesTheEightCountsInReadOrderAndReadsThemBack) {
  FakeStore store;
  // None of these equals the start-up defaults of 666 and 266 used for reading back, so a count
  // that was not written would show as one of those.
  const QuickCalibrationPoints points{Ranges(2556, 2519.5f, 2501, 2500),
                                      Ranges(915, 913, 872, 871)};
  EXPECT_TRUE(WriteQuickCalibration(store, points, ','));
  const QuickCalibrationPoints read =
      ReadQuickCalibration(store, ',', StartupQuickCalibrationDefaults());
  EXPECT_EQ(read.ZeroReading, points.ZeroReading);
  EXPECT_EQ(read.Minus40Reading, points.Minus40Reading);
  // The reads follow the writes' order, and the comma locale's text was stored.
  ASSERT_EQ(store.reads().size(), 8u);
  EXPECT_EQ(store.reads()[0].key, "ZerodBmRange1");
  EXPECT_EQ(store.reads()[7].key, "Minus40dBmRange4");
  // Comes after the size check, since this call adds a ninth read of its own. The empty default
  // means a missing entry would give "" and not a plausible number.
  EXPECT_EQ(store.ReadSetting("Kestrova", kSettingsSection, "ZerodBmRange2", ""), "2519,5");
}

}  // namespace
}  // namespace kestrova
