// The MQTT publishing settings (broker host, port, base topic) in the program's own store
// section, with their defaults and the checks the dialog and the publisher share.
#include "mqtt/mqtt_settings.h"

namespace kestrova {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string DefaultMqttTopic(std::string_view computerName) {
  return std::string(kMqttTopicPrefix) + std::string(computerName);
}

std::optional<int> ParseMqttPort(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

bool IsPublishableTopic(std::string_view topic) {
  return !topic.empty() && topic.find_first_of(std::string_view("+#\0", 3)) == std::string::npos;
}

std::string NormaliseMqttTopic(std::string_view topic) {
  topic = TrimBlanks(topic);
  while (!topic.empty() && topic.back() == '/') topic.remove_suffix(1);
  return std::string(topic);
}

MqttSettings ReadMqttSettings(const SettingsStore& store, std::string_view application,
                              std::string_view computerName) {
  MqttSettings settings;
  settings.host =
      std::string(TrimBlanks(store.ReadSetting(application, kSettingsSection, kMqttHostKey, "")));
  const std::string portText = store.ReadSetting(application, kSettingsSection, kMqttPortKey,
                                                 std::to_string(kMqttDefaultPort));
  settings.port = ParseMqttPort(portText).value_or(kMqttDefaultPort);
  const std::string defaultTopic = DefaultMqttTopic(computerName);
  settings.topic = NormaliseMqttTopic(
      store.ReadSetting(application, kSettingsSection, kMqttTopicKey, defaultTopic));
  if (settings.topic.empty()) settings.topic = NormaliseMqttTopic(defaultTopic);
  return settings;
}

}  // namespace kestrova
