// The dashboards' discovery configs for one Kestrova (retained JSON under the discovery
// prefix), its stable ids, and the client id it connects with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mqtt/mqtt_settings.h"

namespace kestrova {

// Who publishes: the computer's name (in the device's name, the ids and the client id) and the
// program's version (the device's software version).
struct MqttIdentity {
  std::string computerName;
  std::string version;
};

// The computer's name as the system gives it; "unknown" when it cannot be had.
std::string LocalComputerName();

// "kestrova-<computer>-<8 hex digits of the topic>": the same on every start, and two
// Kestrovas of one computer publishing under different topics do not take over each other's
// connection.
std::string MqttClientId(const MqttIdentity& identity, std::string_view topic);

// The id shared by the device and its entities: "kestrova_<computer>_<16 hex digits>", of
// letters, digits, '_' and '-' only, stable for a computer and a topic.
std::string MqttDiscoveryId(const MqttIdentity& identity, std::string_view topic);

struct MqttMessage {
  std::string topic;
  std::string payload;
};

// The retained configs under settings.discoveryPrefix: the level sensor, the "Measuring"
// binary sensor and the limit sensor, all with availability from <topic>/status.
std::vector<MqttMessage> MqttDiscoveryConfigs(const MqttSettings& settings,
                                              const MqttIdentity& identity);

// A JSON string literal of the text (quotes and escapes); text that is not UTF-8 has its
// stray bytes replaced by U+FFFD, so that the result always parses.
std::string JsonString(std::string_view text);

}  // namespace kestrova
