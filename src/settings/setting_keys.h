// Every entry the program reads or writes in the settings store: its application, its name and
// the text a read gives when the entry is missing. Callers name an entry from here.
#pragma once

#include <array>
#include <string_view>

#include "base/meter_state.h"
#include "base/program_name.h"
#include "settings/settings_store.h"

namespace kestrova {

// The application of the program's own settings (the published entries go under
// kPublishedApplication, all in the section kSettingsSection).
inline constexpr std::string_view kProgramApplication = kProgramName;

// The calibration file the program writes itself in its working folder, and the one "LastOpened"
// names until the user chooses another.
inline constexpr std::string_view kDefaultCalFileName = "Default.cal";

struct SettingKey {
  std::string_view application;
  std::string_view name;
  // Given back by a read of a missing entry. Entries whose default is worked out at the time of
  // the read (the log window's geometry) leave it empty and the caller passes its own.
  std::string_view defaultText;
};

namespace setting {

inline constexpr SettingKey kCommPort{kProgramApplication, "CommPort", "1"};
inline constexpr SettingKey kFullCalibration{kProgramApplication, "FullCalibration", "0"};
inline constexpr SettingKey kLastOpened{kProgramApplication, "LastOpened", kDefaultCalFileName};

// The quick calibration: the counts at 0 dBm and at -40 dBm of ranges 1 to 4 ([0] unused), with
// the defaults start-up reads them with.
using RangeKeys = std::array<SettingKey, kRangeCount + 1>;
inline constexpr RangeKeys kZerodBmRange{{{},
                                          {kProgramApplication, "ZerodBmRange1", "666"},
                                          {kProgramApplication, "ZerodBmRange2", "666"},
                                          {kProgramApplication, "ZerodBmRange3", "666"},
                                          {kProgramApplication, "ZerodBmRange4", "666"}}};
inline constexpr RangeKeys kMinus40dBmRange{{{},
                                             {kProgramApplication, "Minus40dBmRange1", "266"},
                                             {kProgramApplication, "Minus40dBmRange2", "266"},
                                             {kProgramApplication, "Minus40dBmRange3", "266"},
                                             {kProgramApplication, "Minus40dBmRange4", "266"}}};
// Cancel in the quick calibration dialog reads the same entries with defaults of its own: the
// counts of a typical meter, ranges 1 to 4.
inline constexpr PerRange kCancelZeroDefaults{0.0f, 2556.0f, 2519.0f, 2501.0f, 2501.0f};
inline constexpr PerRange kCancelMinus40Defaults{0.0f, 915.0f, 913.0f, 872.0f, 872.0f};

// The message log window's outer size and place, in twips; the default is the window's own.
inline constexpr SettingKey kErrorListHeight{kProgramApplication, "ErrorListHeight", ""};
inline constexpr SettingKey kErrorListWidth{kProgramApplication, "ErrorListWidth", ""};
inline constexpr SettingKey kErrorListTop{kProgramApplication, "ErrorListTop", ""};
inline constexpr SettingKey kErrorListLeft{kProgramApplication, "ErrorListLeft", ""};

// The trend window's outer size and place, in twips; no entry: the window's own.
inline constexpr SettingKey kTrendHeight{kProgramApplication, "TrendHeight", ""};
inline constexpr SettingKey kTrendWidth{kProgramApplication, "TrendWidth", ""};
inline constexpr SettingKey kTrendTop{kProgramApplication, "TrendTop", ""};
inline constexpr SettingKey kTrendLeft{kProgramApplication, "TrendLeft", ""};

// Publishing to a lab's MQTT broker: no host, no publishing. The topic's default is
// "kestrova/" followed by the computer's name, worked out at the time of the read.
inline constexpr SettingKey kMqttHost{kProgramApplication, "MqttHost", ""};
inline constexpr SettingKey kMqttPort{kProgramApplication, "MqttPort", "1883"};
inline constexpr SettingKey kMqttTopic{kProgramApplication, "MqttTopic", ""};

// "PortCOM<n>" names the device COM<n> opens on Linux (no entry: the platform's own name).
inline constexpr std::string_view kPortDevicePrefix = "PortCOM";

// What the companion program reads: whether a measurement runs, and the level by "#0.0".
inline constexpr SettingKey kActive{kPublishedApplication, "Active", "N"};
inline constexpr SettingKey kReading{kPublishedApplication, "Reading", ""};

// The readout: an offset in dB per range added to the converted level (number text, -100 to
// +100), the reference of the relative reading in dBm (empty: off), the unit of the large
// digits, and the limits in dBm (empty: off) with their hysteresis and an optional beep.
inline constexpr RangeKeys kOffsetRange{{{},
                                         {kProgramApplication, "OffsetRange1", "0"},
                                         {kProgramApplication, "OffsetRange2", "0"},
                                         {kProgramApplication, "OffsetRange3", "0"},
                                         {kProgramApplication, "OffsetRange4", "0"}}};
inline constexpr SettingKey kRelativeReference{kProgramApplication, "RelativeReference", ""};
inline constexpr SettingKey kReadoutUnit{kProgramApplication, "ReadoutUnit", "dBm"};
inline constexpr SettingKey kLimitLow{kProgramApplication, "LimitLow", ""};
inline constexpr SettingKey kLimitHigh{kProgramApplication, "LimitHigh", ""};
inline constexpr SettingKey kLimitHysteresis{kProgramApplication, "LimitHysteresis", "0.5"};
inline constexpr SettingKey kLimitBeep{kProgramApplication, "LimitBeep", "0"};

// Recording readings: which readings go into the file ("every", "changes" or a number of
// seconds), as last chosen.
inline constexpr SettingKey kRecordInterval{kProgramApplication, "RecordInterval", "every"};

// MQTT for a lab broker: a user name (empty: none; its password is kept in the system's
// keychain, never here), TLS with the broker's CA and an optional client certificate, and the
// dashboards' discovery configs. With TLS on and no MqttPort entry, the port is 8883.
inline constexpr SettingKey kMqttUser{kProgramApplication, "MqttUser", ""};
inline constexpr SettingKey kMqttTls{kProgramApplication, "MqttTls", "0"};
inline constexpr SettingKey kMqttCaFile{kProgramApplication, "MqttCaFile", ""};
inline constexpr SettingKey kMqttCertFile{kProgramApplication, "MqttCertFile", ""};
inline constexpr SettingKey kMqttKeyFile{kProgramApplication, "MqttKeyFile", ""};
inline constexpr SettingKey kMqttDiscovery{kProgramApplication, "MqttDiscovery", "1"};
inline constexpr SettingKey kMqttDiscoveryPrefix{kProgramApplication, "MqttDiscoveryPrefix",
                                                 "homeassistant"};

}  // namespace setting
}  // namespace kestrova
