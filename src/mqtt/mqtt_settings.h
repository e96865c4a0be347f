// The MQTT publishing settings (broker, topic, user, TLS files, discovery) in the program's own
// store section, with their defaults and the checks the dialog and the publisher share.
#pragma once

#include <cstdint>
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
inline constexpr int kMqttDefaultTlsPort = 8883;
inline constexpr std::string_view kMqttTopicPrefix = "kestrova/";
// The longest topic MQTT carries, in bytes of UTF-8.
inline constexpr std::size_t kMqttLongestTopic = 65535;
// The longest subtopic put under the base ("/reading").
inline constexpr std::size_t kMqttLongestSubtopic = 8;
// A host name's longest form (DNS); an address is shorter.
inline constexpr std::size_t kMqttLongestHost = 253;

struct MqttSettings {
  std::string host;  // empty: publishing is off
  int port = kMqttDefaultPort;
  std::string topic;   // the base; "/active", "/reading", "/status" and "/limit" go under it
  std::string user{};  // empty: none
  // Never stored with the settings: it comes from the system's keychain or was typed this run.
  std::string password{};
  bool tls = false;
  std::string caFile{};  // empty: the system's certificates
  std::string certFile{};
  std::string keyFile{};
  bool discovery = true;
  std::string discoveryPrefix = "homeassistant";

  bool operator==(const MqttSettings&) const = default;
};

// "kestrova/" followed by the computer's name.
std::string DefaultMqttTopic(std::string_view computerName);

// A port as the user types it: blanks around whole digits from 1 to 65535; else empty.
std::optional<int> ParseMqttPort(std::string_view text);

// Whether a base topic can be published under: not empty, no wildcard ('+', '#'), no NUL, and
// not one of the broker's own ('$...').
bool IsPublishableTopic(std::string_view topic);

// The base topic as it is used: blanks around it and trailing '/' removed, so that
// "lab/bench1/" publishes to "lab/bench1/active".
std::string NormaliseMqttTopic(std::string_view topic);

// Why a normalised, non-empty topic (or discovery prefix) cannot be published under, in words
// that follow "The topic "; empty when it can.
std::string MqttTopicProblem(std::string_view topic);
// Why a host (blanks around it removed) cannot be connected to, following "The broker host ";
// empty when it may be tried.
std::string MqttHostProblem(std::string_view host);
// The UTF-8 code point starting at `at`, stepping past it; empty (and `at` unmoved) for a
// malformed sequence, overlong forms and surrogates included.
std::optional<std::uint32_t> NextCodePoint(std::string_view text, std::size_t& at);
// Whether the text is well-formed UTF-8 with no control characters.
bool IsCleanUtf8(std::string_view text);

// Reads the keys. A stored port that is not a usable number, and an empty or blank stored
// topic, fall back to their defaults, as start-up does for its own settings; so does a missing
// port, which is 8883 with TLS. The password is left empty.
MqttSettings ReadMqttSettings(const SettingsStore& store, std::string_view application,
                              std::string_view computerName);

}  // namespace kestrova
