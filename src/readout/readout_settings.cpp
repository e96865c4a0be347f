// The readout's entries in the settings store, read with their defaults and written as text.
#include "readout/readout_settings.h"

#include <cmath>

#include "base/number_text.h"
#include "settings/setting_keys.h"

namespace kestrova {

namespace {

// Moves the readout's entries between values and the store's text. Read and Write take the
// application, name and default from the entry's key, and the numbers pass through ReadoutNumber
// and ReadoutNumberText, so reading and writing need the same decimal separator. The writers
// return what the store reports; an optional without a value is written as empty text, which
// stands for off.
std::string Read(const SettingsStore& store, const SettingKey& key) {
  return store.ReadSetting(key.application, kSettingsSection, key.name, key.defaultText);
}

bool Write(SettingsStore& store, const SettingKey& key, std::string_view text) {
  return store.WriteSetting(key.application, kSettingsSection, key.name, text);
}

bool WriteOptional(SettingsStore& store, const SettingKey& key, std::optional<double> value,
                   char decimalSeparator) {
  return Write(store, key, value ? ReadoutNumberText(*value, decimalSeparator) : std::string());
}

}  // namespace

std::optional<double> ReadoutNumber(std::string_view text, double bound, char decimalSeparator,
                                    bool nonNegative) {
  const std::optional<float> value = TextToSingle(text, decimalSeparator);
  // NaN needs this test: it compares false with both bounds and would pass the range check below.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  // The bounds themselves are allowed: with a bound of 20 and `nonNegative`, 0 and 20 are taken,
  // -0.1 and 20.1 are not.
  if (*value > bound || *value < (nonNegative ? 0.0 : -bound)) return std::nullopt;
  return *value;
}

std::string ReadoutNumberText(double value, char decimalSeparator) {
  // Narrowed to float because ReadoutNumber reads a float back, so the text needs no more digits
  // than that.
  return SingleToText(static_cast<float>(value), decimalSeparator);
}

PerRange ReadRangeOffsets(const SettingsStore& store, char decimalSeparator) {
  PerRange offsets{};
  // Starts at 1 as the range numbers do; slot 0 keeps its zero.
  for (int r = 1; r <= kRangeCount; ++r) {
    offsets[r] = static_cast<float>(
        ReadoutNumber(Read(store, setting::kOffsetRange[r]), kOffsetLimitDb, decimalSeparator)
            .value_or(0.0));
  }
  return offsets;
}

bool WriteRangeOffset(SettingsStore& store, int range, double offsetDb, char decimalSeparator) {
  // `range` indexes the keys unchecked, so the caller must keep it within 1 to kRangeCount, as
  // ReadoutMonitor::SetOffset does.
  return Write(store, setting::kOffsetRange[range], ReadoutNumberText(offsetDb, decimalSeparator));
}

std::optional<double> ReadRelativeReference(const SettingsStore& store, char decimalSeparator) {
  return ReadoutNumber(Read(store, setting::kRelativeReference), kLimitLevelDbm, decimalSeparator);
}

bool WriteRelativeReference(SettingsStore& store, std::optional<double> dbm,
                            char decimalSeparator) {
  return WriteOptional(store, setting::kRelativeReference, dbm, decimalSeparator);
}

ReadoutUnit ReadReadoutUnit(const SettingsStore& store) {
  return UnitFromSettingText(Read(store, setting::kReadoutUnit)).value_or(ReadoutUnit::Dbm);
}

bool WriteReadoutUnit(SettingsStore& store, ReadoutUnit unit) {
  return Write(store, setting::kReadoutUnit, UnitSettingText(unit));
}

LimitSettings ReadLimitSettings(const SettingsStore& store, char decimalSeparator) {
  LimitSettings limits;
  limits.low = ReadoutNumber(Read(store, setting::kLimitLow), kLimitLevelDbm, decimalSeparator);
  limits.high = ReadoutNumber(Read(store, setting::kLimitHigh), kLimitLevelDbm, decimalSeparator);
  // A stored text that is negative, above 20 or no number gives way to the key's default. That
  // text belongs to the program, not the user, so it is parsed with '.' whatever the separator; 0
  // is the last resort.
  limits.hysteresis =
      ReadoutNumber(Read(store, setting::kLimitHysteresis), kHysteresisLimitDb, decimalSeparator,
                    true)
          .value_or(ReadoutNumber(setting::kLimitHysteresis.defaultText, kHysteresisLimitDb, '.')
                        .value_or(0.0));
  return limits;
}

bool WriteLimitSettings(SettingsStore& store, const LimitSettings& limits, char decimalSeparator) {
  bool written = WriteOptional(store, setting::kLimitLow, limits.low, decimalSeparator);
  // The call stands before `&& written` so that it runs even after a failed write; the other way
  // round, the remaining entries would be skipped.
  written = WriteOptional(store, setting::kLimitHigh, limits.high, decimalSeparator) && written;
  written = Write(store, setting::kLimitHysteresis,
                  ReadoutNumberText(limits.hysteresis, decimalSeparator)) &&
            written;
  return written;
}

bool ReadLimitBeep(const SettingsStore& store) {
  // Text that is no integer counts as off, and a number other than 0 as on.
  return TextToInteger(Read(store, setting::kLimitBeep)).value_or(0) != 0;
}

bool WriteLimitBeep(SettingsStore& store, bool on) {
  return Write(store, setting::kLimitBeep, on ? "1" : "0");
}

}  // namespace kestrova
