// The settings start-up restores, read from the store with their defaults. A stored text that
// is not a usable number falls back to that read's default instead of stopping start-up.
#pragma once

#include <cstdint>

#include "app/meter_state.h"
#include "app/settings_store.h"

namespace kestrova {

inline constexpr float kStartupZeroDefault = 666.0f;
inline constexpr float kStartupMinus40Default = 266.0f;

struct StartupSettings {
  PerRange ZeroReading{};
  PerRange Minus40Reading{};
  std::int16_t CommPortNumber = 1;
  std::int16_t FullCalibration = 0;  // check box state: 0 clear, 1 ticked, 2 grey
};

// Reads the eight calibration keys (in order), "Commport" and "FullCalibration".
StartupSettings ReadStartupSettings(const SettingsStore& store, const std::string& appName,
                                    char decimalSeparator);

// Reads the eight calibration keys with the given defaults (start-up's, or the quick
// calibration dialog's Cancel defaults), falling back to the default for unusable text.
void ReadQuickCalibration(const SettingsStore& store, const std::string& appName,
                          char decimalSeparator, const PerRange& zeroDefaults,
                          const PerRange& minus40Defaults, PerRange& zeroOut,
                          PerRange& minus40Out);

}  // namespace kestrova
