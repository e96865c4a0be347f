// The MQTT publishing settings (broker host, port, base topic) in the program's own store
// section, with their defaults and the checks the dialog and the publisher share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/setting_keys.h"
#include "settings/settings_store.h"

namespace kestrova {

inline constexpr std::string_view kMqttHostKey = setting::kMqttHost.name;
inline constexpr std::string_view kMqttPortKey = setting::kMqttPort.name;
inline constexpr std::string_view kMqttTopicKey = setting::kMqttTopic.name;
inline constexpr int kMqttDefaultPort = 1883;
inline constexpr std::string_view kMqttTopicPrefix = "kestrova/";

struct MqttSettings {
  std::string host;  // empty: publishing is off
  int port = kMqttDefaultPort;
  std::string topic;  // the base; "/active", "/reading" and "/status" go under it

  bool operator==(const MqttSettings&) const = default;
};

// "kestrova/" followed by the computer's name.
std::string DefaultMqttTopic(std::string_view computerName);

// A port as the user types it: blanks around whole digits from 1 to 65535; else empty.
std::optional<int> ParseMqttPort(std::string_view text);

// Whether a base topic can be published under: not empty, no wildcard ('+', '#'), no NUL.
bool IsPublishableTopic(std::string_view topic);

// The base topic as it is used: blanks around it and trailing '/' removed, so that
// "lab/bench1/" publishes to "lab/bench1/active".
std::string NormaliseMqttTopic(std::string_view topic);

// Reads the three keys. A stored port that is not a usable number, and an empty stored topic,
// fall back to their defaults, as start-up does for its own settings.
MqttSettings ReadMqttSettings(const SettingsStore& store, std::string_view application,
                              std::string_view computerName);

}  // namespace kestrova
