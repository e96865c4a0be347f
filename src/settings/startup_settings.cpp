// The settings start-up restores: the quick calibration of the four ranges, the COM port and the
// calibration mode, each falling back to its default when the stored text is unusable.
#include "settings/startup_settings.h"

#include <optional>
#include <string>

#include "base/number_text.h"
#include "settings/setting_keys.h"

namespace kestrova {

namespace {

constexpr std::int16_t kFullCalibrationHighest = 2;  // the check box's grey state

std::string Read(const SettingsStore& store, const SettingKey& key, std::string_view defaultText) {
  return store.ReadSetting(key.application, kSettingsSection, key.name, defaultText);
}

// The default goes into the read as text in the caller's decimal separator, so a missing entry
// takes the same parse as a stored one. Text that TextToSingle rejects gives defaultValue itself.
float ReadCount(const SettingsStore& store, const SettingKey& key, char decimalSeparator,
                float defaultValue) {
  const std::string text = Read(store, key, SingleToText(defaultValue, decimalSeparator));
  return TextToSingle(text, decimalSeparator).value_or(defaultValue);
}

// Parses the default out of the key table, so the table stays the one place that holds it.
float TableDefault(const SettingKey& key) { return TextToSingle(key.defaultText).value_or(0.0f); }

std::int16_t TableDefaultInteger(const SettingKey& key) {
  return TextToInteger(key.defaultText).value_or(0);
}

// No range test: a number outside 1..16 is the COM port menu's concern. A text without a
// leading number reads as 0, which is a number like any other.
std::int16_t ReadCommPort(const SettingsStore& store) {
  const SettingKey& key = setting::kCommPort;
  // Where RoundToInt16 gives no value, the table's "1" stands in.
  return RoundToInt16(ScanNumber(Read(store, key, key.defaultText)))
      .value_or(TableDefaultInteger(key));
}

std::int16_t ReadFullCalibration(const SettingsStore& store, char decimalSeparator) {
  const SettingKey& key = setting::kFullCalibration;
  const std::optional<std::int16_t> value =
      TextToInteger(Read(store, key, key.defaultText), decimalSeparator);
  // The test for a missing value has to come first, since the comparisons dereference it. Text
  // that is no integer, -1 and 3 all end as the table's 0, while 0, 1 and 2 pass.
  if (!value || *value < 0 || *value > kFullCalibrationHighest) return TableDefaultInteger(key);
  return *value;
}

}  // namespace

QuickCalibrationPoints StartupQuickCalibrationDefaults() {
  QuickCalibrationPoints defaults;
  // Ranges count from 1. Element 0 of the key tables is an empty key, and element 0 of the points
  // keeps its initial value.
  for (int r = 1; r <= kRangeCount; ++r) {
    defaults.ZeroReading[r] = TableDefault(setting::kZerodBmRange[r]);
    defaults.Minus40Reading[r] = TableDefault(setting::kMinus40dBmRange[r]);
  }
  return defaults;
}

QuickCalibrationPoints CancelQuickCalibrationDefaults() {
  return {setting::kCancelZeroDefaults, setting::kCancelMinus40Defaults};
}

QuickCalibrationPoints ReadQuickCalibration(const SettingsStore& store, char decimalSeparator,
                                            const QuickCalibrationPoints& defaults) {
  QuickCalibrationPoints points;
  // Two loops rather than one keep the order the header promises: all four 0 dBm entries first,
  // then the four at -40 dBm.
  for (int r = 1; r <= kRangeCount; ++r) {
    points.ZeroReading[r] =
        ReadCount(store, setting::kZerodBmRange[r], decimalSeparator, defaults.ZeroReading[r]);
  }
  for (int r = 1; r <= kRangeCount; ++r) {
    points.Minus40Reading[r] = ReadCount(store, setting::kMinus40dBmRange[r], decimalSeparator,
                                         defaults.Minus40Reading[r]);
  }
  return points;
}

bool WriteQuickCalibration(SettingsStore& store, const QuickCalibrationPoints& points,
                           char decimalSeparator) {
  bool written = true;
  auto write = [&](const SettingKey& key, float count) {
    // The store call stands left of the &&, so it runs even after an earlier entry has failed.
    // With `written` first, one failure would skip all the remaining entries.
    written = store.WriteSetting(key.application, kSettingsSection, key.name,
                                 SingleToText(count, decimalSeparator)) &&
              written;
  };
  for (int r = 1; r <= kRangeCount; ++r) write(setting::kZerodBmRange[r], points.ZeroReading[r]);
  for (int r = 1; r <= kRangeCount; ++r) {
    write(setting::kMinus40dBmRange[r], points.Minus40Reading[r]);
  }
  return written;
}

StartupSettings ReadStartupSettings(const SettingsStore& store, char decimalSeparator) {
  StartupSettings settings;
  // Start-up passes the table's defaults, 666 and 266, and not those of the dialog's Cancel, such
  // as 2556 and 915 for range 1.
  settings.points =
      ReadQuickCalibration(store, decimalSeparator, StartupQuickCalibrationDefaults());
  settings.CommPortNumber = ReadCommPort(store);
  settings.FullCalibration = ReadFullCalibration(store, decimalSeparator);
  return settings;
}

}  // namespace kestrova
