// The settings start-up restores: the quick calibration of the four ranges, the COM port and the
// calibration mode, each falling back to its default when the stored text is unusable.
#include "app/startup_settings.h"

#include <optional>
#include <string_view>

#include "app/number_text.h"

namespace kestrova {

namespace {

constexpr std::string_view kZeroKeyPrefix = "ZerodBmRange";
constexpr std::string_view kMinus40KeyPrefix = "Minus40dBmRange";
constexpr std::int16_t kCommPortDefault = 1;
constexpr std::int16_t kFullCalibrationDefault = 0;
constexpr std::int16_t kFullCalibrationHighest = 2;  // the check box's grey state

std::string RangeKey(std::string_view prefix, int range) {
  return std::string(prefix) + IntegerToText(range);
}

float ReadCount(const SettingsStore& store, const std::string& appName, const std::string& key,
                char decimalSeparator, float defaultValue) {
  const std::string text = store.ReadSetting(appName, kSettingsSection, key,
                                             SingleToText(defaultValue, decimalSeparator));
  return TextToSingle(text, decimalSeparator).value_or(defaultValue);
}

// No range test: a number outside 1..16 is the COM port menu's concern. A text without a
// leading number reads as 0, which is a number like any other.
std::int16_t ReadCommPort(const SettingsStore& store, const std::string& appName) {
  const std::string text = store.ReadSetting(appName, kSettingsSection, "Commport",
                                             IntegerToText(kCommPortDefault));
  return RoundToInt16(ScanNumber(text)).value_or(kCommPortDefault);
}

std::int16_t ReadFullCalibration(const SettingsStore& store, const std::string& appName,
                                 char decimalSeparator) {
  const std::string text = store.ReadSetting(appName, kSettingsSection, "FullCalibration",
                                             IntegerToText(kFullCalibrationDefault));
  const std::optional<std::int16_t> value = TextToInteger(text, decimalSeparator);
  if (!value || *value < 0 || *value > kFullCalibrationHighest) return kFullCalibrationDefault;
  return *value;
}

}  // namespace

void ReadQuickCalibration(const SettingsStore& store, const std::string& appName,
                          char decimalSeparator, const PerRange& zeroDefaults,
                          const PerRange& minus40Defaults, PerRange& zeroOut,
                          PerRange& minus40Out) {
  for (int r = 1; r <= kRangeCount; ++r) {
    zeroOut[r] = ReadCount(store, appName, RangeKey(kZeroKeyPrefix, r), decimalSeparator,
                           zeroDefaults[r]);
  }
  for (int r = 1; r <= kRangeCount; ++r) {
    minus40Out[r] = ReadCount(store, appName, RangeKey(kMinus40KeyPrefix, r), decimalSeparator,
                              minus40Defaults[r]);
  }
}

StartupSettings ReadStartupSettings(const SettingsStore& store, const std::string& appName,
                                    char decimalSeparator) {
  PerRange zeroDefaults{};
  PerRange minus40Defaults{};
  for (int r = 1; r <= kRangeCount; ++r) {
    zeroDefaults[r] = kStartupZeroDefault;
    minus40Defaults[r] = kStartupMinus40Default;
  }
  StartupSettings settings;
  ReadQuickCalibration(store, appName, decimalSeparator, zeroDefaults, minus40Defaults,
                       settings.ZeroReading, settings.Minus40Reading);
  settings.CommPortNumber = ReadCommPort(store, appName);
  settings.FullCalibration = ReadFullCalibration(store, appName, decimalSeparator);
  return settings;
}

}  // namespace kestrova
