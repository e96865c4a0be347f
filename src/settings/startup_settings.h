// The settings start-up restores, and the quick calibration points as one reader and one writer.
// A stored text that is not a usable number falls back to that read's default.
#pragma once

#include <cstdint>

#include "base/meter_state.h"
#include "settings/settings_store.h"

namespace kestrova {

// The counts at 0 dBm and at -40 dBm of ranges 1 to 4.
struct QuickCalibrationPoints {
  PerRange ZeroReading{};
  PerRange Minus40Reading{};
};

struct StartupSettings {
  QuickCalibrationPoints points;
  std::int16_t CommPortNumber = 1;
  std::int16_t FullCalibration = 0;  // check box state: 0 clear, 1 ticked, 2 grey
};

// Reads the eight calibration entries (in order), "CommPort" and "FullCalibration".
StartupSettings ReadStartupSettings(const SettingsStore& store, char decimalSeparator);

// Reads the eight calibration entries, "ZerodBmRange1" to "ZerodBmRange4" and then
// "Minus40dBmRange1" to "Minus40dBmRange4", with the given defaults.
QuickCalibrationPoints ReadQuickCalibration(const SettingsStore& store, char decimalSeparator,
                                            const QuickCalibrationPoints& defaults);
// Stores the eight counts in the same order. False when any of them could not be written (the
// others are written all the same).
bool WriteQuickCalibration(SettingsStore& store, const QuickCalibrationPoints& points,
                           char decimalSeparator);

// Start-up's defaults of the eight entries, and those of the quick calibration dialog's Cancel.
QuickCalibrationPoints StartupQuickCalibrationDefaults();
QuickCalibrationPoints CancelQuickCalibrationDefaults();

}  // namespace kestrova
