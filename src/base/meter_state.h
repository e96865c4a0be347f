// The one record of shared state. One instance lives for the whole run, on the UI thread.
// Per-range arrays are indexed by the range number 1..4; element 0 is unused.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace kestrova {

inline constexpr int kRangeCount = 4;
inline constexpr int kStartupRange = 2;   // active after start-up and after the quick calibration
inline constexpr int kPortCount = 16;     // COM1 .. COM16
inline constexpr int kCalTableSize = 94;  // -80 dBm .. +13 dBm
inline constexpr int kCalTableLowestDbm = -80;
inline constexpr int kHistorySize = 9;

using PerRange = std::array<float, kRangeCount + 1>;
using CalTableArray = std::array<float, kCalTableSize>;
using HistoryArray = std::array<float, kHistorySize>;

struct MeterState {
  std::string AppName;  // "Kestrova" once start-up has run

  // Quick calibration: the counts at 0 dBm and -40 dBm of each range.
  PerRange ZeroReading{};
  PerRange Minus40Reading{};
  // The quick line of the selected range: always both from the same range.
  float ActiveZero = 0.0f;
  float CountsPerDb = 0.0f;
  int ActiveRange = 0;  // the range whose button is green
  // The full-calibration check box: 0 clear, 1 ticked (convert by CalTable), 2 grey.
  int FullCalibration = 0;
  // Per range, dB added to the converted level: an attenuator or coupler before the sensor.
  PerRange OffsetDb{};

  // Full calibration of one range: entry k is the count at (k - 80) dBm.
  CalTableArray CalTable{};
  std::string CalFileName;  // UTF-8 path of the calibration file in use

  // The reading path.
  float LastRawReading = 0.0f;  // last count the parser accepted; 0: none yet
  std::chrono::steady_clock::time_point LastCountTime{};  // when the parser accepted it
  float CurrentReading = 0.0f;                            // count sampled by the latest TakeReading
  HistoryArray ReadingHistory{};                          // index 0 the newest
  // How many of the newest history entries are counts the meter sent (at most kHistorySize):
  // the history starts as zeros, and a pass without any count takes a 0 that never arrived.
  int RealSamples = 0;

  // Loop control.
  bool StopRequested = false;
  std::int32_t ReadingsThisSecond = 0;

  // The serial port.
  std::int16_t CommPortNumber = 0;
  std::string PortSettings;

  bool ErrorListShown = false;
  std::string SystemFontName;
};

}  // namespace kestrova
