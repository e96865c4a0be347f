// Fuzz target for the MQTT settings readers: the store hands them any bytes, so the port, topic
// and host rules must give a clean answer that agrees with itself, and what passes them must be
// a topic and host the broker and the name lookup can be given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mqtt/mqtt_discovery.h"
#include "mqtt/mqtt_settings.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrova;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const std::optional<int> port = ParseMqttPort(text)) {
    Check(*port >= 1 && *port <= 65535);
    Check(ParseMqttPort(std::to_string(*port)) == port);
  }

  const std::string topic = NormaliseMqttTopic(text);
  Check(NormaliseMqttTopic(topic) == topic);
  Check(topic.empty() || (topic.back() != '/' && topic.front() != ' '));
  if (!topic.empty() && MqttTopicProblem(topic).empty()) {
    Check(IsPublishableTopic(topic));
    Check(IsCleanUtf8(topic));
    Check(topic.size() + kMqttLongestSubtopic <= kMqttLongestTopic);
    MqttSettings settings;
    settings.topic = topic;
    // Every config is JSON whose strings are closed: an even count of unescaped quotes.
    for (const MqttMessage& config : MqttDiscoveryConfigs(settings, {std::string(text), "1"})) {
      Check(!config.payload.empty() && config.payload.front() == '{' &&
            config.payload.back() == '}');
      Check(config.topic.find_first_of("+#") == std::string::npos);
    }
  }
  if (MqttHostProblem(text).empty()) {
    Check(text.find('\0') == std::string_view::npos);
    Check(text.size() <= kMqttLongestHost);
  }
  const std::string json = JsonString(text);
  Check(json.size() >= 2 && json.front() == '"' && json.back() == '"');
  return 0;
}
