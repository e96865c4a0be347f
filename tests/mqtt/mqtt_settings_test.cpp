// The MQTT publishing settings: the port and topic rules, and reading the three keys from the
// program's store section with their defaults.
#include "mqtt/mqtt_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {
namespace {

TEST(MqttSettingsTest, PortText) {
  const struct {
    const char* text;
    std::optional<int> port;
  } cases[] = {
      {"1883", 1883}, {" 8883 ", 8883}, {"1", 1},          {"65535", 65535},
      {"", {}},       {"   ", {}},      {"0", {}},         {"65536", {}},
      {"-1", {}},     {"+1883", {}},    {"18 83", {}},     {"1883a", {}},
      {"1e3", {}},    {"1883.0", {}},   {"000001883", {}}, {"99999999999", {}},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(ParseMqttPort(test.text), test.port) << '"' << test.text << '"';
  }
}

TEST(MqttSettingsTest, TopicRules) {
  const struct {
    const char* typed;
    const char* used;
    bool publishable;
  } cases[] = {
      {"kestrova/bench1", "kestrova/bench1", true},
      {" lab/bench1/ ", "lab/bench1", true},
      {"lab//", "lab", true},
      {"bench", "bench", true},
      {"lab/+/x", "lab/+/x", false},
      {"lab/#", "lab/#", false},
      {"/", "", false},
      {"", "", false},
  };
  for (const auto& test : cases) {
    const std::string used = NormaliseMqttTopic(test.typed);
    EXPECT_EQ(used, test.used) << '"' << test.typed << '"';
    EXPECT_EQ(IsPublishableTopic(used), test.publishable) << '"' << test.typed << '"';
  }
  EXPECT_FALSE(IsPublishableTopic(std::string_view("a\0b", 3)));
}

// An in-memory store under exact names; the section must be the program's own.
class MapStore final : public SettingsStore {
 public:
  std::string ReadSetting(std::string_view application, std::string_view section,
                          std::string_view key, std::string_view defaultText) const override {
    const auto found = entries_.find(Name(application, section, key));
    return found == entries_.end() ? std::string(defaultText) : found->second;
  }
  bool WriteSetting(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view text) override {
    entries_[Name(application, section, key)] = std::string(text);
    return true;
  }

 private:
  static std::string Name(std::string_view application, std::string_view section,
                          std::string_view key) {
    return std::string(application) + '/' + std::string(section) + '/' + std::string(key);
  }
  std::map<std::string, std::string> entries_;
};

TEST(MqttSettingsTest, ReadsTheThreeKeysWithTheirDefaults) {
  const struct {
    const char* host;  // nullptr: not stored
    const char* port;
    const char* topic;
    MqttSettings expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, {"", 1883, "kestrova/BENCH-7"}},
      {"broker.lab", "8883", "lab/bench1", {"broker.lab", 8883, "lab/bench1"}},
      {" 10.0.0.5 ", " 1884 ", "lab/bench1/", {"10.0.0.5", 1884, "lab/bench1"}},
      // Unusable stored text falls back to the default, as start-up does elsewhere.
      {"broker.lab", "port", "", {"broker.lab", 1883, "kestrova/BENCH-7"}},
      {"broker.lab", "70000", "/", {"broker.lab", 1883, "kestrova/BENCH-7"}},
  };
  for (const auto& test : cases) {
    MapStore store;
    if (test.host) store.WriteSetting("Kestrova", "Settings", "MqttHost", test.host);
    if (test.port) store.WriteSetting("Kestrova", "Settings", "MqttPort", test.port);
    if (test.topic) store.WriteSetting("Kestrova", "Settings", "MqttTopic", test.topic);
    store.WriteSetting("Other", "Settings", "MqttHost", "elsewhere");
    EXPECT_EQ(ReadMqttSettings(store, "Kestrova", "BENCH-7"), test.expected)
        << (test.host ? test.host : "(none)");
  }
}

}  // namespace
}  // namespace kestrova
